/*
 * Turns the bytes of a track file into text and at most one problem. The declared key count is
 * read first, then the keys that are wholly present are decoded and printed while their row order
 * is checked, and last the file size is compared with the count. A missing or negative count ends
 * the work early with no text.
 */
#include "tools/track-compiler/track_dump.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "sync/track_evaluation.h"
#include "sync/track_file_format.h"
#include "tools/track-compiler/interpolation_names.h"

namespace {

std::string key_line(const TrackKey& key)
{
    char interpolation_number[16];
    std::snprintf(interpolation_number, sizeof interpolation_number, "%" PRId32, key.interpolation);
    // The shortest text that reads back as the same float.
    char value[32] = {};
    // to_chars writes no terminating zero; the zeroed array and the byte held back supply it.
    std::to_chars(value, value + sizeof value - 1, key.value);
    const char* name = interpolation_name(key.interpolation);
    char line[160];
    std::snprintf(line, sizeof line, "row %-8" PRId32 " %10.1fs  %-14s %s\n", key.row, key.row / rows_per_second, value,
                  name ? name : interpolation_number);
    return line;
}

std::string size_problem(size_t size, int32_t declared_count, size_t whole_keys)
{
    // Widened to 64 bits before multiplying, so a huge declared count cannot overflow. Three keys
    // need 4 + 3 * 9 = 31 bytes; a file of 25 holds only two whole keys.
    const uint64_t expected = track_count_size + uint64_t(declared_count) * track_key_size;
    if (whole_keys < size_t(declared_count))
        return "file ends after " + std::to_string(whole_keys) + " of " + std::to_string(declared_count) + " keys (" +
               std::to_string(size) + " bytes; " + std::to_string(declared_count) + " keys need " +
               std::to_string(expected) + ")";
    if (size > expected)
        return std::to_string(size - expected) + " bytes left over after the last key";
    return "";
}

} // namespace

TrackDump dump_track_bytes(const std::vector<unsigned char>& bytes)
{
    TrackDump dump;
    if (bytes.size() < track_count_size) {
        dump.problem = "file is " + std::to_string(bytes.size()) + " bytes: too short to hold the 4-byte key count";
        return dump;
    }
    const int32_t declared_count = decode_le_i32(bytes.data());
    if (declared_count < 0) {
        dump.problem = "key count is " + std::to_string(declared_count) + ", which is negative";
        return dump;
    }
    // Relies on both checks above: a shorter file would wrap the subtraction, and a negative count
    // would turn into a huge one.
    const size_t whole_keys = std::min<size_t>(declared_count, (bytes.size() - track_count_size) / track_key_size);

    dump.text = "# " + std::to_string(declared_count) + " keys: row, seconds, value, interpolation\n";
    for (size_t index = 0; index < whole_keys; ++index) {
        const TrackKey key = decode_track_key(bytes.data() + track_count_size + index * track_key_size);
        dump.text += key_line(key);
        const int32_t previous_row =
            index > 0 ? decode_le_i32(bytes.data() + track_count_size + (index - 1) * track_key_size) : 0;
        // Equal rows count as out of order too. Only the first such key is reported, but printing
        // goes on.
        if (index > 0 && key.row <= previous_row && dump.problem.empty())
            dump.problem = "key " + std::to_string(index) + " (row " + std::to_string(key.row) +
                           ") does not come after row " + std::to_string(previous_row);
    }
    // A size problem replaces an order problem found in the loop.
    const std::string sizes = size_problem(bytes.size(), declared_count, whole_keys);
    if (!sizes.empty())
        dump.problem = sizes;
    return dump;
}
