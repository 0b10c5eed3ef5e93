#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The sample format the music is played in.
inline constexpr int music_output_rate = 44100;
inline constexpr int music_output_channels = 2;

// Decodes a whole MP3 file of any sample rate and channel count into
// interleaved 16-bit stereo at 44100 Hz. On failure returns false and stores
// one line saying why in *error.
bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error);
