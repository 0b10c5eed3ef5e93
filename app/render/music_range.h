#pragma once

#include <cstdint>
#include <vector>

// The stretch of the music a render covers: `frames` sample frames of
// interleaved stereo from `fromSeconds` on, silence after the music's end as
// the show plays it.
std::vector<int16_t> music_range(const std::vector<int16_t>& music, double fromSeconds, int64_t frames);
