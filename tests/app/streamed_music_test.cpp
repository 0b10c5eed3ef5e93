/*
 * Checks that music decoded by a background worker can be read while the worker is still writing
 * it. Each test writes a tone as an MP3 into a scratch directory, starts a StreamedMusic on it
 * with a short lead, and reads frames back through stretch_at. The sound cases compare those
 * frames with what decode_music gives for the same file. The fault cases damage the second half
 * before starting, then check the printed line and where the music ends, and the last test
 * destroys the object mid-decode.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/streamed_music.h"
#include "tests/app/music_fixture.h"
#include "tests/support/temp_directory.h"

namespace {

// Counted in frames, not samples: a tenth of a second, short enough that the longer cases leave
// most of the decoding to the worker.
constexpr uint64_t small_lead = music_output_rate / 10;

std::vector<int16_t> whole_decode(const std::filesystem::path& path) {
    std::vector<int16_t> samples;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in a void
    // function.
    EXPECT_TRUE(decode_music(path.string(), &samples, &error)) << error;
    return samples;
}

struct StreamCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
};

class StreamedDecode : public testing::TestWithParam<StreamCase> {
protected:
    TempDirectory scratch{"app-test"};
};

// Read while the worker writes: every frame published matches the whole
// decode, the count only grows, and at the end all of it is there.
TEST_P(StreamedDecode, PublishesOnlyFinishedFramesAndEndsWithTheWholeMusic) {
    const StreamCase& source = GetParam();
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, source.rate, source.channels, source.seconds, 441.0);
    const std::vector<int16_t> expected = whole_decode(path);
    const uint64_t expected_frames = expected.size() / music_output_channels;

    testing::internal::CaptureStdout();
    StreamedMusic music;
    std::string error;
    ASSERT_TRUE(music.start(path.string(), small_lead, &error)) << error;
    // A clip shorter than the lead can only offer what it has, hence the smaller of the two.
    EXPECT_GE(music.stretch_at(0).frames, std::min(small_lead, expected_frames));

    uint64_t checked = 0;  // frames compared so far
    bool complete = false;
    while (!complete) {
        const MusicStretch stretch = music.stretch_at(checked);
        // Taken from the same stretch as the frames compared below. A flag from a later call could
        // end the loop with the last frames still unread.
        complete = stretch.complete;
        // Has to come before the comparison, as it keeps the index into expected within range.
        ASSERT_LE(checked + stretch.frames, expected_frames);
        for (uint64_t i = 0; i < stretch.frames * music_output_channels; ++i)
            ASSERT_EQ(stretch.samples[i], expected[checked * music_output_channels + i])
                << "frame " << checked + i / music_output_channels;
        checked += stretch.frames;
    }
    music.wait_until_complete();
    EXPECT_EQ(checked, expected_frames);
    EXPECT_EQ(music.stretch_at(expected_frames).frames, 0u);
    EXPECT_TRUE(music.stretch_at(expected_frames).complete);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The first case lasts 0.05 s against a lead of 0.1 s, so the whole music fits inside the lead.
INSTANTIATE_TEST_SUITE_P(Sources, StreamedDecode,
                         testing::Values(StreamCase{"shorter_than_the_lead", 44100, 2, 0.05},
                                         StreamCase{"mono_22050Hz", 22050, 1, 12.0},
                                         StreamCase{"stereo_44100Hz", 44100, 2, 12.0},
                                         StreamCase{"stereo_48000Hz", 48000, 2, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<char> read_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What is done to a good file's second half.
enum class Damage { cut_off, overwritten_with_noise };

struct FaultCase {
    const char* name;
    Damage damage;
    // The words expected between the quoted path and " after " in the printed line.
    const char* said;
};

class StreamedFault : public testing::TestWithParam<FaultCase> {
protected:
    TempDirectory scratch{"app-test"};
};

// A fault past the lead is found by the worker: one line says where, the
// music ends there in silence, and no sample past it is offered.
TEST_P(StreamedFault, SaysWhereInOneLineAndEndsTheMusicThere) {
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 20.0, 441.0);
    std::vector<char> bytes = read_bytes(path);
    const size_t half = bytes.size() / 2;
    if (GetParam().damage == Damage::cut_off) {
        bytes.resize(half);
    } else {
        // A fixed seed gives the same noise on each run. The unsigned product wraps by definition,
        // and the top byte is used because the low bits of such a generator repeat quickly.
        uint32_t noise = 12345;
        for (size_t i = half; i < bytes.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = static_cast<char>(noise >> 24);
        }
    }
    write_bytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));

    testing::internal::CaptureStdout();
    StreamedMusic music;
    std::string error;
    ASSERT_TRUE(music.start(path.string(), small_lead, &error)) << error;
    music.wait_until_complete();
    const std::string output = testing::internal::GetCapturedStdout();

    // For empty output both sides are npos and this passes; the prefix check on the next line is
    // what fails then.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "not exactly one line: " << output;
    EXPECT_EQ(output.rfind("music: \"" + path.string() + "\" " + GetParam().said + " after ", 0), 0u) << output;
    EXPECT_NE(output.find("; silence after that"), std::string::npos) << output;
    const MusicStretch all = music.stretch_at(0);
    EXPECT_TRUE(all.complete);
    // Half of a 20 second file is about 10 seconds of music, and the bounds allow 2 seconds to
    // either side.
    EXPECT_GT(all.frames, 8u * music_output_rate) << "the good first half was not kept";
    EXPECT_LT(all.frames, 12u * music_output_rate);
}

INSTANTIATE_TEST_SUITE_P(Damages, StreamedFault,
                         testing::Values(FaultCase{"truncated", Damage::cut_off, "is cut short"},
                                         FaultCase{"noise", Damage::overwritten_with_noise, "is damaged"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Destroyed while its worker is mid-way: the worker is stopped and joined
// (a leak or a use after free shows under the sanitizers).
TEST(StreamedMusicLifetime, EndsWhileTheWorkerDecodes) {
    TempDirectory scratch("app-test");
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 60.0, 441.0);
    for (int run = 0; run < 3; ++run) {
        auto music = std::make_unique<StreamedMusic>();
        std::string error;
        ASSERT_TRUE(music->start(path.string(), small_lead, &error)) << error;
        // If the decode were already complete, the reset below would not meet a running worker and
        // the run would prove nothing.
        EXPECT_FALSE(music->stretch_at(0).complete) << "run " << run;
        music.reset();
    }
}

}  // namespace
