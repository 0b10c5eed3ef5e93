/*
 * Writes small files into a temporary directory, runs decode_music on them and judges the result
 * from outside. For playable sources, a generated tone goes through the decoder and comes back as
 * interleaved stereo samples, whose length, pitch and loudness per channel are measured. For
 * unplayable ones, the call must return false and leave a fitting reason in the error string.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/music/music_decoder.h"
#include "tests/support/music_fixture.h"
#include "tests/support/temp_directory.h"

namespace {

// At 44100 frames per second one period is exactly 100 frames.
constexpr double tone_hz = 441.0;
constexpr double tone_seconds = 0.75;

struct SourceFormat {
    int rate;
    int channels;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type.
void PrintTo(const SourceFormat& f, std::ostream* out)
{
    *out << f.rate << " Hz, " << f.channels << " channels";
}

class DecodeTone : public testing::TestWithParam<SourceFormat> {};

// Upward zero crossings of one channel, per second of output.
double measured_frequency(const std::vector<int16_t>& samples, int channel)
{
    int crossings = 0;
    const size_t frames = samples.size() / 2;
    // Starts at 1 because each frame is compared with the one before it.
    for (size_t i = 1; i < frames; ++i)
        if (samples[(i - 1) * 2 + channel] < 0 && samples[i * 2 + channel] >= 0)
            ++crossings;
    // For example, 331 crossings in 33075 frames, or 0.75 s, give 441.3 Hz. One crossing more or
    // less shifts the result by about 1.3 Hz, well within the 5 Hz the test allows.
    return crossings / (static_cast<double>(frames) / music_output_rate);
}

double peak(const std::vector<int16_t>& samples, int channel)
{
    int highest = 0;
    // Samples alternate left and right, so starting at the channel's index and stepping by two
    // stays on one channel. Widening to int before abs keeps -32768 representable as 32768.
    for (size_t i = channel; i < samples.size(); i += 2)
        highest = std::max(highest, std::abs(int(samples[i])));
    return highest;
}

TEST_P(DecodeTone, GivesStereoAt44100WithTheRightLengthAndPitch)
{
    const SourceFormat source = GetParam();
    TempDirectory scratch("app-test");
    write_tone_mp3(scratch.file("tone.mp3"), source.rate, source.channels, tone_seconds, tone_hz);

    std::vector<int16_t> samples;
    std::string error;
    ASSERT_TRUE(decode_music(scratch.file("tone.mp3").string(), &samples, &error)) << error;

    ASSERT_EQ(samples.size() % 2, 0u);
    const double seconds = static_cast<double>(samples.size() / 2) / music_output_rate;
    // The length may be off by 1152 samples at the source rate: about 52 ms at 22050 Hz, 24 ms at
    // 48000 Hz.
    const double one_mp3_frame = 1152.0 / source.rate;
    EXPECT_NEAR(seconds, tone_seconds, one_mp3_frame);
    EXPECT_NEAR(measured_frequency(samples, 0), tone_hz, 5.0);
    EXPECT_GT(peak(samples, 0), 8000);
    // A mono source must reach both output channels unchanged, so left and right are compared
    // sample by sample.
    if (source.channels == 1) {
        for (size_t i = 0; i < samples.size(); i += 2)
            ASSERT_EQ(samples[i], samples[i + 1]) << i;
    } else {
        EXPECT_LT(peak(samples, 1), 500) << "the silent right channel carries the tone";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, DecodeTone,
                         testing::Values(SourceFormat{22050, 1}, SourceFormat{44100, 2}, SourceFormat{48000, 2}),
                         [](const auto& info) {
                             // Gives names such as 22050Hz_1ch; GoogleTest accepts only letters,
                             // digits and underscores here.
                             return std::to_string(info.param.rate) + "Hz_" + std::to_string(info.param.channels) +
                                    "ch";
                         });

struct UnplayableFile {
    const char* name;
    const char* content; // null: no file
    const char* reason;
};

// Test names show the case, not its bytes.
void PrintTo(const UnplayableFile& c, std::ostream* out)
{
    *out << c.name;
}

class DecodeUnplayable : public testing::TestWithParam<UnplayableFile> {};

TEST_P(DecodeUnplayable, FailsWithAReason)
{
    TempDirectory scratch("app-test");
    const auto path = scratch.file("music.mp3");
    // Null skips the write, while an empty string still goes through it, which keeps "missing" and
    // "empty" apart as cases.
    if (GetParam().content)
        write_text_file(path, GetParam().content);
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_FALSE(decode_music(path.string(), &samples, &error));
    // Only part of the message is matched, so its other wording can change freely.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeUnplayable,
                         testing::Values(UnplayableFile{"missing", nullptr, "missing"},
                                         UnplayableFile{"empty", "", "no MP3 audio"},
                                         UnplayableFile{"text", "this is not music at all\n", "no MP3 audio"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
