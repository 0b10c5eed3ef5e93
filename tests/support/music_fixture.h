#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes an MP3 of `seconds` at `sample_rate` with zm_mp3_encoder: a sine of
// `frequency` Hz on the left (or only) channel and silence on the right, so
// tests can tell the channels apart.
void write_tone_mp3(const std::filesystem::path& path, int sample_rate, int channels,
                    double seconds, double frequency);

// A stretch of a test sound: digital silence, which takes the lowest bit
// rate, or loud noise, which takes a high one.
struct SoundStretch {
    double seconds = 0.0;
    bool loud = false;
};

// Writes a variable-bit-rate MP3 at 44100 Hz stereo with no length tag, of
// the stretches in turn, and returns how many sample frames were encoded. A
// length guessed from the file's size and its first frame's bit rate is far
// off: too short when the file starts loud, too long when it starts silent.
uint64_t write_untagged_vbr_mp3(const std::filesystem::path& path, const std::vector<SoundStretch>& stretches);

// Sets the frame count of a LAME-tagged MP3's Info frame to `frames`, as a
// damaged or crafted file may have it.
void set_announced_mp3_frames(const std::filesystem::path& path, uint32_t frames);
