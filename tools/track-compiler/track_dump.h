#pragma once

#include <string>
#include <vector>

struct TrackDump {
    std::string text;    // a header line, then one key per line: row, seconds, value, interpolation
    std::string problem; // empty for a well-formed file, else what is wrong with it, in one line
};

// Describes the bytes of a track file: every key it holds whole, and, for a
// file that is short, too long, has a negative count or keys out of order,
// what is wrong.
TrackDump dump_track_bytes(const std::vector<unsigned char>& bytes);
