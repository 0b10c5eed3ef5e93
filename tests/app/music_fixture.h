#pragma once

#include <filesystem>

// Writes an MP3 of `seconds` at `sample_rate` with zm_mp3_encoder: a sine of
// `frequency` Hz on the left (or only) channel and silence on the right, so
// tests can tell the channels apart.
void write_tone_mp3(const std::filesystem::path& path, int sample_rate, int channels,
                    double seconds, double frequency);
