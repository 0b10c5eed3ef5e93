#include <gtest/gtest.h>

#include "app/music/music_decoder.h"
#include "app/music/streamed_music.h"
#include "production/production_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string music_file = std::string(PRODUCTION_DIR) + "/" + production_content::music_file;

// The whole production's music, decoded once for all the tests here.
const std::vector<int16_t>& music()
{
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> decoded;
        std::string error;
        if (!decode_music(music_file, &decoded, &error))
            ADD_FAILURE() << error;
        return decoded;
    }();
    return samples;
}

double seconds_of(const std::vector<int16_t>& samples)
{
    return static_cast<double>(samples.size()) / music_output_channels / music_output_rate;
}

// Mean square of both channels over [from, to) seconds, in full-scale units.
double power(double from, double to)
{
    const auto& s = music();
    size_t begin = static_cast<size_t>(from * music_output_rate) * 2;
    size_t end = std::min(s.size(), static_cast<size_t>(to * music_output_rate) * 2);
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += (s[i] / 32768.0) * (s[i] / 32768.0);
    return end > begin ? sum / static_cast<double>(end - begin) : 0.0;
}

// Low-passed mono (about 150 Hz): where the beat's thump lives.
const std::vector<float>& low_band()
{
    static const std::vector<float> low = [] {
        const auto& s = music();
        std::vector<float> out(s.size() / 2);
        const float k = 1.0f - std::exp(-2.0f * 3.14159265f * 150.0f / music_output_rate);
        float a = 0.0f, b = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            float mono = (s[2 * i] + s[2 * i + 1]) / 65536.0f;
            a += k * (mono - a);
            b += k * (a - b);
            out[i] = b;
        }
        return out;
    }();
    return low;
}

// Low-band energy in the first tenth of a second after each beat of
// [from, to), against the same length later in the beat: well above 1
// where a pulse is struck on the beat, about 1 where there is none.
double beat_contrast(double from, double to)
{
    const auto& low = low_band();
    auto energy = [&](double start) {
        size_t a = static_cast<size_t>(start * music_output_rate);
        size_t b = std::min(low.size(), a + music_output_rate / 10);
        double e = 0.0;
        for (size_t i = a; i < b; ++i)
            e += low[i] * low[i];
        return e;
    };
    double on = 0.0, off = 0.0;
    for (double beat = from; beat < to; beat += 0.5) {
        on += energy(beat);
        off += energy(beat + 0.3);
    }
    return off > 0.0 ? on / off : 0.0;
}

TEST(Music, LastsTheWholeProductionWithHeadroom)
{
    const auto& s = music();
    ASSERT_FALSE(s.empty());
    EXPECT_GE(seconds_of(s), 122.0);
    EXPECT_LE(seconds_of(s), 127.0);
    int peak = 0;
    for (int16_t v : s)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32767 * 9 / 10) << "no clipping, and room to spare";
    EXPECT_GT(peak, 32767 / 3) << "normalised to a usable level";
}

// As a show plays it: streamed, the same samples, and nothing said (its
// header announces its length, which it holds).
TEST(Music, StreamsWholeWithoutALine)
{
    testing::internal::CaptureStdout();
    StreamedMusic streamed;
    std::string error;
    ASSERT_TRUE(streamed.start(music_file, music_output_rate / 2, &error)) << error;
    streamed.wait_until_complete();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<int16_t> samples(music().size() + music_output_channels);
    const MusicCopy copy = streamed.copy_frames(0, samples.data(), samples.size() / music_output_channels);
    EXPECT_TRUE(copy.complete);
    samples.resize(copy.frames * music_output_channels);
    EXPECT_TRUE(samples == music()) << copy.frames << " frames streamed";
}

TEST(Music, IsAudibleThroughoutAndFadesToSilenceAtTheEnd)
{
    struct Stretch {
        double from, to;
    };
    for (Stretch audible : {Stretch{2, 16}, Stretch{16, 48}, Stretch{48, 80}, Stretch{80, 108}, Stretch{108, 118}})
        EXPECT_GT(power(audible.from, audible.to), 1e-4) << audible.from << " .. " << audible.to << " s";
    EXPECT_LT(power(124.0, seconds_of(music())), 1e-7);
    // The climax is the loudest part.
    EXPECT_GT(power(80, 108), power(16, 48));
    EXPECT_GT(power(80, 108), power(48, 80));
}

TEST(Music, PulsesOnTheBeatOnlyFromSixteenToOneHundredAndEightSeconds)
{
    struct Section {
        const char* name;
        double from, to;
        bool pulse;
    };
    for (Section section : {Section{"intro", 4, 16, false}, Section{"A", 16, 48, true}, Section{"B", 48, 80, true},
                            Section{"climax", 80, 108, true}, Section{"outro", 108, 120, false}}) {
        double contrast = beat_contrast(section.from, section.to);
        if (section.pulse)
            EXPECT_GT(contrast, 2.0) << section.name;
        else
            EXPECT_LT(contrast, 1.3) << section.name;
    }
    // Beats land on t = 0.5 k: a quarter-beat offset loses the contrast.
    EXPECT_GT(beat_contrast(16, 48), 2.0 * beat_contrast(16.25, 48.25));
}

} // namespace
