// The stretch of music a render's sound is cut from.
#include "app/render/music_range.h"

#include <gtest/gtest.h>

namespace {

// Stereo frames whose left sample is the frame's number and right its negative.
std::vector<int16_t> numbered_music(int frames)
{
    std::vector<int16_t> music;
    for (int i = 0; i < frames; ++i) {
        music.push_back(static_cast<int16_t>(i));
        music.push_back(static_cast<int16_t>(-i));
    }
    return music;
}

struct RangeCase {
    double fromSeconds;
    int64_t frames;
    int firstFrame;  // of the music, in the range's first frame
    int musicFrames; // how many of the range's frames are music; the rest is silence
};

class MusicRange : public testing::TestWithParam<RangeCase> {};

TEST_P(MusicRange, StartsAtItsTimeAndIsSilentPastTheMusic)
{
    const RangeCase& c = GetParam();
    const std::vector<int16_t> range = music_range(numbered_music(30000), c.fromSeconds, c.frames);
    ASSERT_EQ(range.size(), static_cast<size_t>(c.frames) * 2);
    for (int64_t i = 0; i < c.frames; ++i) {
        const bool music = i < c.musicFrames;
        const auto expected = static_cast<int16_t>(music ? c.firstFrame + i : 0);
        ASSERT_EQ(range[2 * i], expected) << i;
        ASSERT_EQ(range[2 * i + 1], -expected) << i;
    }
}

const RangeCase range_cases[] = {
    {0.0, 100, 0, 100},        {0.5, 1000, 22050, 1000}, // 0.5 s at 44100 Hz
    {0.6, 10000, 26460, 3540},                           // runs past the end of the music
    {1.0, 50, 44100, 0},                                 // starts after the music
    {0.25, 0, 11025, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MusicRange, testing::ValuesIn(range_cases));

TEST(MusicRangeOfNoMusic, IsSilence)
{
    const std::vector<int16_t> range = music_range({}, 3.0, 441);
    EXPECT_EQ(range, std::vector<int16_t>(882, 0));
}

} // namespace
