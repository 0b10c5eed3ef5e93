/*
 * Copies part of the music into a buffer that starts as silence, so what the music does not cover
 * stays zero.
 */
#include "app/render/music_range.h"

#include "app/music/music_decoder.h"

#include <algorithm>
#include <cmath>

std::vector<int16_t> music_range(const std::vector<int16_t>& music, double fromSeconds, int64_t frames)
{
    const auto channels = static_cast<size_t>(music_output_channels);
    std::vector<int16_t> range(static_cast<size_t>(frames) * channels, 0);
    // Rounding to a whole frame before multiplying keeps left and right in step: 1.5 s is frame
    // 66150, sample 132300.
    const auto first = static_cast<size_t>(std::llround(fromSeconds * music_output_rate)) * channels;
    if (first < music.size()) {
        const size_t count = std::min(range.size(), music.size() - first);
        std::copy_n(music.begin() + static_cast<std::ptrdiff_t>(first), count, range.begin());
    }
    return range;
}
