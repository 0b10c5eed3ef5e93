#include "app/console/console_json.h"

#include "app/settings/production_files.h"
#include "lights/lights_layout.h"
#include "sync/track_evaluation.h"

#include <nlohmann/json.hpp>

namespace {

const char* dmx_name(DmxState state)
{
    switch (state) {
    case DmxState::unused:
        return "unused";
    case DmxState::connected:
        return "on";
    case DmxState::off:
        return "off";
    }
    return "unused";
}

const char* interpolation_name(int32_t interpolation)
{
    switch (static_cast<KeyInterpolation>(interpolation)) {
    case KeyInterpolation::step:
        return "step";
    case KeyInterpolation::linear:
        return "linear";
    case KeyInterpolation::smooth:
        return "smooth";
    case KeyInterpolation::ramp:
        return "ramp";
    }
    return "unknown"; // a number a file held; evaluation gives 0 on its segment
}

nlohmann::json lamps_json(const StageColours& colours)
{
    nlohmann::json lamps = nlohmann::json::array();
    for (size_t entry = 0; entry < lights_layout::entry_count; ++entry) {
        const LightColour& colour = colours[entry];
        lamps.push_back({{"id", lights_layout::light_ids[entry]},
                         {"group", lights_layout::group_names[lights_layout::group_of_entry(entry)]},
                         {"r", colour.red},
                         {"g", colour.green},
                         {"b", colour.blue}});
    }
    return lamps;
}

// Replaces text that is not UTF-8 rather than throwing.
std::string dumped(const nlohmann::json& json)
{
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string state_json(const ConsoleSnapshot& snapshot, bool transport)
{
    return dumped({{"time", snapshot.time},
                   {"row", snapshot.row},
                   {"fps", snapshot.fps},
                   {"paused", snapshot.paused},
                   {"transport", transport},
                   {"outputs", {{"datagram", snapshot.datagram}, {"dmx", dmx_name(snapshot.dmx)}}},
                   {"lamps", lamps_json(snapshot.lamps)},
                   {"tracksVersion", snapshot.tracksVersion}});
}

std::string tracks_json(const ConsoleTracks& tracks)
{
    nlohmann::json list = nlohmann::json::array();
    for (const ConsoleTrack& track : tracks.tracks) {
        nlohmann::json keys = nlohmann::json::array();
        for (const TrackKey& key : track.keys) {
            keys.push_back(
                {{"row", key.row}, {"value", key.value}, {"interpolation", interpolation_name(key.interpolation)}});
        }
        list.push_back({{"name", track.name}, {"keys", std::move(keys)}});
    }
    return dumped({{"version", tracks.version},
                   {"lengthSeconds", production_end_seconds},
                   {"rowsPerSecond", rows_per_second},
                   {"tracks", std::move(list)}});
}

std::string values_json(const ConsoleTracks& tracks, double seconds)
{
    const std::vector<double> values = console_track_values(tracks, seconds);
    nlohmann::json named = nlohmann::json::object();
    for (size_t i = 0; i < values.size(); ++i) {
        named[tracks.tracks[i].name] = values[i];
    }
    return dumped({{"time", seconds}, {"values", std::move(named)}});
}

std::string tracks_version_json(uint64_t version)
{
    return dumped({{"version", version}});
}

std::string ok_json()
{
    return dumped({{"ok", true}});
}

std::string error_json(const std::string& reason)
{
    return dumped({{"error", reason}});
}
