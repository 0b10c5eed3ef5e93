#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Byte layout of the lights datagram, shared by the builder and by the
// receiving side (the rig check), so both always agree.
namespace lights_layout {

inline constexpr size_t datagram_size = 152;

// 0x01, 0x00, the sender name "Mirvo" and its terminating zero.
inline constexpr std::array<uint8_t, 8> header = {0x01, 0x00, 'M', 'i', 'r', 'v', 'o', 0x00};

// Light entry j starts at entries_offset + entry_size * j:
// 0x01, light id, 0x00, red, green, blue.
inline constexpr size_t entries_offset = header.size();
inline constexpr size_t entry_size = 6;
inline constexpr size_t entry_count = 24;
inline constexpr uint8_t entry_start = 0x01;
inline constexpr size_t id_in_entry = 1;
inline constexpr size_t red_in_entry = 3;

enum Group { front, back, left, right, group_count };

inline constexpr std::array<const char*, group_count> group_names = {"front", "back", "left", "right"};

// Light ids in datagram order: front, back, left, right.
inline constexpr std::array<uint8_t, entry_count> light_ids = {
    0,  1,  2,  23, 22, 21, 20, 19, // front
    8,  9,  10, 11, 12, 13,         // back
    3,  4,  5,  6,  7,              // left
    14, 15, 16, 17, 18,             // right
};

// First entry of each group, plus the end of the last group.
inline constexpr std::array<size_t, group_count + 1> group_first_entry = {0, 8, 14, 19, 24};

// The group light entry `entry` belongs to.
inline constexpr size_t group_of_entry(size_t entry)
{
    size_t group = 0;
    while (group + 1 < group_count && entry >= group_first_entry[group + 1])
        ++group;
    return group;
}

inline constexpr size_t entry_offset(size_t entry)
{
    return entries_offset + entry_size * entry;
}

static_assert(entry_offset(entry_count) == datagram_size);
static_assert(group_first_entry[group_count] == entry_count);
static_assert(group_of_entry(7) == front && group_of_entry(8) == back && group_of_entry(23) == right);

} // namespace lights_layout
