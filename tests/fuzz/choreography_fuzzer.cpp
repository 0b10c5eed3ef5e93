// libFuzzer target: arbitrary bytes as choreography text. A choreography the
// parser accepts must give track files inside the output folder and tracks
// whose keys come in strictly increasing rows, within the key limit.
#include "tests/fuzz/fuzz_check.h"
#include "tools/track-compiler/choreography_parser.h"
#include "tools/track-compiler/track_file_names.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace {

bool stays_inside_the_output_folder(const std::string& track_name)
{
    // The check is on the path's text alone, so the folder need not exist.
    const std::filesystem::path folder = "output";
    const std::filesystem::path placed = (folder / track_file_name(track_name)).lexically_normal();
    // A file path of ../x would normalise to x, whose first part is not the folder; an absolute
    // one would replace the folder in the join and fail is_relative.
    return placed.is_relative() && *placed.begin() == folder && placed != folder;
}

bool rows_strictly_increase(const std::vector<TrackKey>& keys)
{
    // Looks for a neighbouring pair that fails to rise, so rows 4, 4 fail as 5, 4 do. No keys or a
    // single key pass, which is why emptiness is checked apart.
    return std::adjacent_find(keys.begin(), keys.end(),
                              [](const TrackKey& a, const TrackKey& b) { return a.row >= b.row; }) == keys.end();
}

bool known_and_finite(const TrackKey& key)
{
    return key.interpolation >= 0 && key.interpolation <= 3 && std::isfinite(key.value);
}

void check_accepted(const Choreography& choreography)
{
    // Summed over all tracks, because the limit is for the whole choreography.
    size_t keys = 0;
    for (const TrackText& track : choreography.tracks) {
        require(stays_inside_the_output_folder(track.name), "a track file stays inside the output folder");
        require(!track.keys.empty(), "a track has keys");
        require(rows_strictly_increase(track.keys), "keys come in strictly increasing rows");
        require(std::all_of(track.keys.begin(), track.keys.end(), known_and_finite),
                "keys have a known interpolation and a finite value");
        keys += track.keys.size();
    }
    require(keys <= most_track_keys, "the choreography stays within its key limit");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Choreography choreography = parse_choreography({reinterpret_cast<const char*>(data), size});
    // Comparing with < lets several errors share a line: 3, 3, 5 passes and 5, 3 does not.
    require(std::is_sorted(choreography.errors.begin(), choreography.errors.end(),
                           [](const ChoreographyError& a, const ChoreographyError& b) { return a.line < b.line; }),
            "errors come in line order");
    // With any error reported, the tracks are not looked at.
    if (choreography.errors.empty())
        check_accepted(choreography);
    return 0;
}
