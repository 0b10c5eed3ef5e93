/*
 * Synthesises a sine as interleaved 16-bit samples in memory, hands them to the MP3 encoder and
 * turns an encoder failure into an exception.
 */
#include "tests/app/music_fixture.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "tools/mp3-encoder/mp3_encoder.h"

void write_tone_mp3(const std::filesystem::path& path, int sample_rate, int channels,
                    double seconds, double frequency) {
    // Rounded rather than cut: 0.05 s at 44100 Hz gives 2205 frames even if the product lands just
    // below that.
    const auto frames = static_cast<size_t>(std::lround(seconds * sample_rate));
    std::vector<int16_t> samples;
    samples.reserve(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / sample_rate;
        samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(phase))));
        if (channels == 2) samples.push_back(0);
    }
    std::string error;
    if (!encode_mp3(path.string(), samples, sample_rate, channels, &error))
        throw std::runtime_error(error);
}
