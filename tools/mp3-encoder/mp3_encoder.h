#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes 16-bit PCM (interleaved when stereo) to `path` as a constant-bitrate
// MP3 at the same sample rate, with a LAME tag so decoders drop the encoder's
// delay and padding. `channels` is 1 or 2; `sample_rate` one of the MPEG
// rates (8000 ... 48000). The file is written whole or not at all (a file
// already at `path` stays as it was). On failure returns false and, when
// `error` is not null, stores one line saying what went wrong.
bool encode_mp3(const std::string& path, const std::vector<int16_t>& interleaved,
                int sample_rate, int channels, std::string* error);
