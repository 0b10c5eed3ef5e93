#pragma once

#include <cstddef>
#include <cstdint>

#include "sync/track_store.h"

// A track file: a little-endian signed 32-bit key count, then per key a
// signed 32-bit row, a binary32 value and one signed byte of interpolation,
// packed without padding. No header, magic or version.
inline constexpr size_t track_count_size = 4;
inline constexpr size_t track_key_size = 9;

int32_t decode_le_i32(const unsigned char* bytes);
void encode_le_i32(int32_t value, unsigned char* bytes);

TrackKey decode_track_key(const unsigned char* bytes);
void encode_track_key(const TrackKey& key, unsigned char* bytes);
