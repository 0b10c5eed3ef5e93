/*
 * Makes small MP3 files for the music tests by computing 16-bit samples and passing them to the
 * encoder, and can rewrite the frame count in a finished file. Samples are interleaved: a frame is
 * one sample per channel. Failures to encode, or to find the count, are thrown as exceptions.
 */
#include "tests/support/music_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_directory.h"
#include "tools/mp3-encoder/mp3_encoder.h"

namespace {

void encode_or_throw(const std::filesystem::path& path, const std::vector<int16_t>& samples, int sample_rate,
                     int channels, Mp3Form form)
{
    std::string error;
    if (!encode_mp3(path.string(), samples, sample_rate, channels, &error, form))
        throw std::runtime_error(error);
}

} // namespace

void write_tone_mp3(const std::filesystem::path& path, const ToneMusic& tone)
{
    // Counted in frames, not samples: 0.5 s at 44100 Hz is 22050 frames, which in stereo makes
    // 44100 samples.
    const auto frames = static_cast<size_t>(std::lround(tone.seconds * tone.sample_rate));
    const auto silent = static_cast<size_t>(std::lround(tone.silent_start * tone.sample_rate));
    const auto channels = static_cast<size_t>(tone.channels);
    std::vector<int16_t> samples(frames * channels, 0);
    // The phase counts from the start of the file, not from the end of the silence, so the tone
    // may begin partway through a wave. If the silence is as long as the file, the loop never runs
    // and all samples stay zero.
    for (size_t i = silent; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * tone.frequency * static_cast<double>(i) / tone.sample_rate;
        const auto value = static_cast<int16_t>(std::lround(tone.amplitude * std::sin(phase)));
        samples[i * channels] = value;
        if (tone.both_channels && channels == 2)
            samples[i * channels + 1] = value;
    }
    encode_or_throw(path, samples, tone.sample_rate, tone.channels, {});
}

void write_tone_mp3(const std::filesystem::path& path, int sample_rate, int channels, double seconds, double frequency)
{
    write_tone_mp3(path, {.sample_rate = sample_rate,
                          .channels = channels,
                          .seconds = seconds,
                          .frequency = frequency,
                          .amplitude = 12000.0});
}

uint64_t write_untagged_vbr_mp3(const std::filesystem::path& path, const std::vector<SoundStretch>& stretches)
{
    constexpr int rate = 44100;
    std::vector<int16_t> samples;
    // A fixed seed gives the same noise, and so the same samples, on each run.
    uint32_t noise = 12345;
    for (const SoundStretch& stretch : stretches) {
        const auto frames = static_cast<size_t>(std::lround(stretch.seconds * rate));
        for (size_t i = 0; i < frames * 2; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top 16 bits, 0 to 65535, are shifted to -32768 to 32767 and halved, giving
            // -16384 to 16383, which fits an int16_t.
            const auto half_scale = static_cast<int16_t>((static_cast<int32_t>(noise >> 16) - 32768) / 2);
            samples.push_back(stretch.loud ? half_scale : int16_t{0});
        }
    }
    encode_or_throw(path, samples, rate, 2, {.variable_bitrate = true, .without_length_tag = true});
    return samples.size() / 2;
}

void set_announced_mp3_frames(const std::filesystem::path& path, uint32_t frames)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // "Info" (constant bit rate) opens the tag, then four flag bytes, then
    // the frame count, big-endian.
    const unsigned char tag[] = {'I', 'n', 'f', 'o'};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(tag), std::end(tag));
    // Twelve bytes are the tag, the flags and the count, four each. The lowest bit of the last
    // flag byte says that a count is present; without it these bytes would mean something else.
    if (at == bytes.end() || bytes.end() - at < 12 || !(at[7] & 1))
        throw std::runtime_error(path.string() + " has no Info frame with a frame count");
    // Highest byte first: 0x00012345 is written as 00 01 23 45.
    for (int i = 0; i < 4; ++i)
        at[8 + i] = static_cast<unsigned char>(frames >> (24 - 8 * i));
    write_bytes(path, bytes);
}
