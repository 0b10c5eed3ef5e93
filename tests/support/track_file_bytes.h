/*
 * Collects bytes through calls that return the builder itself, so a file's fields can be chained
 * in the order they are laid out.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Track-file bytes written out by hand (little-endian), independent of the
// program's own encoder.
struct TrackFileBytes {
    std::vector<unsigned char> bytes;

    TrackFileBytes& i32(int32_t value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        // Low byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        return *this;
    }
    TrackFileBytes& f32(float value)
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        return i32(bits);
    }
    TrackFileBytes& byte(unsigned char value)
    {
        bytes.push_back(value);
        return *this;
    }
    TrackFileBytes& key(int32_t row, float value, unsigned char interpolation)
    {
        // Nine bytes a key: four, four and one.
        return i32(row).f32(value).byte(interpolation);
    }
};
