#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// A sine of `frequency` Hz at `amplitude` (of a full scale of 32767), after
// `silent_start` seconds of silence; on the left (or only) channel with
// silence on the right, so tests can tell the channels apart, or on both.
struct ToneMusic {
    int sample_rate = 0;
    int channels = 0;
    double seconds = 0.0;
    double frequency = 0.0;
    double amplitude = 0.0;
    double silent_start = 0.0;
    bool both_channels = false;
};

// Writes the tone as an MP3 with zm_mp3_encoder; throws when it cannot.
void write_tone_mp3(const std::filesystem::path& path, const ToneMusic& tone);

// The tone of the music tests: `frequency` Hz from the start, on the left
// channel only.
void write_tone_mp3(const std::filesystem::path& path, int sample_rate, int channels, double seconds, double frequency);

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
