#pragma once

#include <cstddef>
#include <cstdint>

#include "sync/track_store.h"

// A track file: a little-endian signed 32-bit key count, then per key a
// signed 32-bit row, a binary32 value and one signed byte of interpolation,
// packed without padding. No header, magic or version.
inline constexpr size_t track_count_size = 4;
inline constexpr size_t track_key_size = 9;

// The most keys a track may hold: the track compiler makes no more in a
// whole choreography, and no file declaring more is read (at 9 bytes a key,
// a file is then at most a few megabytes, read in a moment).
inline constexpr size_t most_track_keys = 1000000;
static_assert(most_track_keys <= size_t(INT32_MAX), "a key count is a signed 32-bit number");

// The bytes a file of that many keys has, no more and no fewer.
constexpr uint64_t track_file_size(int32_t key_count)
{
    return track_count_size + uint64_t(key_count) * track_key_size;
}

int32_t decode_le_i32(const unsigned char* bytes);
void encode_le_i32(int32_t value, unsigned char* bytes);

TrackKey decode_track_key(const unsigned char* bytes);
void encode_track_key(const TrackKey& key, unsigned char* bytes);
