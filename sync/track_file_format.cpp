/*
 * Converts numbers and keys to and from their packed file bytes with shifts, so the host's byte
 * order does not matter. No length is checked: callers provide 4 bytes for a number and 9 for a
 * key.
 */
#include "sync/track_file_format.h"

#include <bit>

int32_t decode_le_i32(const unsigned char* bytes)
{
    // Bytes 02 01 00 00 give 258. Each byte is widened to unsigned first, because a high byte
    // shifted by 24 could overflow an int.
    const uint32_t bits =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return std::bit_cast<int32_t>(bits);
}

void encode_le_i32(int32_t value, unsigned char* bytes)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

TrackKey decode_track_key(const unsigned char* bytes)
{
    TrackKey key;
    key.row = decode_le_i32(bytes);
    key.value = std::bit_cast<float>(decode_le_i32(bytes + 4));
    key.interpolation = static_cast<signed char>(bytes[8]); // widened with its sign: 0xFF is -1
    return key;
}

void encode_track_key(const TrackKey& key, unsigned char* bytes)
{
    encode_le_i32(key.row, bytes);
    encode_le_i32(std::bit_cast<int32_t>(key.value), bytes + 4);
    bytes[8] = static_cast<unsigned char>(key.interpolation);
}
