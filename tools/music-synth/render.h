#pragma once
#include <cstdint>
#include <vector>

// The whole piece, or its first `seconds`, as interleaved stereo 16-bit
// samples at 44100 Hz, normalised so the loudest sample sits at
// kPeakLevel of full scale: headroom that MP3 encoding cannot push into
// clipping.
inline constexpr float kPeakLevel = 0.7f;

std::vector<int16_t> render_music(double seconds);
