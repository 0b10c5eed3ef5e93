#pragma once

#include "app/choreography_edit/choreography_save.h"
#include "tools/track-compiler/choreography_edit.h"

#include <string>
#include <vector>

// Two versions of a choreography, each a text and its tracks' keys, that
// the save loop writes in turn. Large enough that a kill lands in the
// middle of writing one file or another.
namespace save_versions {

inline constexpr const char* tracks[] = {"LightFront", "LightBack", "planetX"};
inline constexpr int keys_per_track = 3000;

inline std::vector<TrackKey> keys(int version, int track)
{
    std::vector<TrackKey> keys;
    for (int row = 0; row < keys_per_track; ++row) {
        keys.push_back({row, float(version * 10 + track) + float(row % 7) * 0.125f, row % 4});
    }
    return keys;
}

inline std::vector<TrackToSave> tracks_of(int version)
{
    std::vector<TrackToSave> saved;
    for (int track = 0; track < int(std::size(tracks)); ++track) {
        saved.push_back({tracks[track], keys(version, track)});
    }
    return saved;
}

inline std::string text_of(int version)
{
    std::string text = "# version " + std::to_string(version) + "\n";
    for (const TrackToSave& track : tracks_of(version)) {
        text += "track " + track.name + "\n";
        for (const TrackKey& key : track.keys) {
            text += key_line_text(key) + "\n";
        }
    }
    return text;
}

} // namespace save_versions
