/*
 * Builds the JSON texts the console answers with: its state, the tracks and their keys, the values
 * at a time, and the results of edits. Helpers build the nested parts as JSON values, and the
 * public functions put them together and pass the whole through dumped(), so one place sets the
 * output format. Enumerations are written as names from tables whose sizes are checked at build
 * time.
 */
#include "app/console/console_json.h"

#include "app/settings/production_files.h"
#include "lights/lights_layout.h"
#include "sync/track_evaluation.h"

#include <nlohmann/json.hpp>

#include <array>

namespace {

// In the order of DmxState.
constexpr std::array<const char*, 3> dmx_names = {"unused", "on", "off"};
// Holds while off is the last state: a state inserted before it without a name stops the build
// instead of shifting the names.
static_assert(static_cast<size_t>(DmxState::off) + 1 == dmx_names.size());

// In the order of KeyInterpolation's numbers.
constexpr std::array<const char*, 4> interpolation_names = {"step", "linear", "smooth", "ramp"};
static_assert(static_cast<size_t>(KeyInterpolation::ramp) + 1 == interpolation_names.size());

const char* interpolation_name(int32_t interpolation)
{
    // The number comes from track data and may be anything, so it is checked before it is used as
    // an index: 2 gives "smooth", while 4 and -1 give "unknown".
    if (interpolation < 0 || static_cast<size_t>(interpolation) >= interpolation_names.size()) {
        return "unknown"; // a number a file held; evaluation gives 0 on its segment
    }
    return interpolation_names[static_cast<size_t>(interpolation)];
}

nlohmann::json lamps_json(const StageColours& colours)
{
    nlohmann::json lamps = nlohmann::json::array();
    // One index selects the colour, the id and the group, so the colours must be in the order of
    // the lights layout.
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
    // Indent -1 writes everything on one line, and the false leaves characters beyond ASCII as
    // UTF-8 instead of escaping them.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json edit_json(const EditStatus& edit)
{
    // The JSON library turns a braced list into an object when each element is a pair starting
    // with a string; an element of another shape would make the whole list an array.
    return {{"editable", edit.editable}, {"revision", edit.revision}, {"unsaved", edit.unsaved},
            {"canUndo", edit.canUndo},   {"canRedo", edit.canRedo},   {"conflict", edit.conflict},
            {"message", edit.message}};
}

nlohmann::json loop_json(const std::optional<ConsoleLoop>& loop)
{
    if (!loop) {
        // Becomes a JSON null, so the state has its "loop" key whether or not a loop is set.
        return nullptr;
    }
    return {{"from", loop->from}, {"to", loop->to}};
}

} // namespace

std::string state_json(const ConsoleSnapshot& snapshot, bool transport, const EditStatus& edit)
{
    return dumped(
        {{"time", snapshot.time},
         {"row", snapshot.row},
         {"fps", snapshot.fps},
         {"paused", snapshot.paused},
         {"transport", transport},
         {"outputs", {{"datagram", snapshot.datagram}, {"dmx", dmx_names[static_cast<size_t>(snapshot.dmx)]}}},
         {"lamps", lamps_json(snapshot.lamps)},
         {"tracksVersion", snapshot.tracksVersion},
         {"edit", edit_json(edit)},
         {"loop", loop_json(snapshot.loop)}});
}

std::string edit_answer_json(const EditAnswer& answer)
{
    // A refusal carries only the reason and, when set, the conflict mark; the revision is left
    // out. The status number is not written in either case, so the caller has to send it
    // separately.
    if (answer.status != 200) {
        nlohmann::json refusal = {{"error", answer.error}};
        // Written only when true, so a page must read a missing "conflict" as false.
        if (answer.conflict) {
            refusal["conflict"] = true;
        }
        return dumped(refusal);
    }
    nlohmann::json done = {{"ok", true}, {"revision", answer.revision}};
    if (!answer.message.empty()) {
        done["message"] = answer.message;
    }
    return dumped(done);
}

std::string tracks_json(const ConsoleTracks& tracks)
{
    nlohmann::json list = nlohmann::json::array();
    for (const ConsoleTrack& track : tracks.tracks) {
        // Made an array from the start, because a default JSON value is null and a track without
        // keys would then be sent as null instead of [].
        nlohmann::json keys = nlohmann::json::array();
        for (const TrackKey& key : track.keys) {
            keys.push_back(
                {{"row", key.row}, {"value", key.value}, {"interpolation", interpolation_name(key.interpolation)}});
        }
        list.push_back({{"name", track.name}, {"kind", track_kind(track.name)}, {"keys", std::move(keys)}});
    }
    return dumped({{"version", tracks.version},
                   {"editRevision", tracks.editRevision},
                   {"lengthSeconds", production_end_seconds},
                   {"rowsPerSecond", rows_per_second},
                   {"tracks", std::move(list)}});
}

std::string values_json(const ConsoleTracks& tracks, double seconds)
{
    const std::vector<double> values = console_track_values(tracks, seconds);
    nlohmann::json named = nlohmann::json::object();
    // Values and tracks are matched by position, so console_track_values must return its results
    // in the order of the tracks, and no more of them than there are tracks.
    for (size_t i = 0; i < values.size(); ++i) {
        // The library keeps object keys sorted, so the values come out by track name and not in
        // track order. A value that is not finite would be written as null.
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
    // The library escapes the reason, so texts that quote part of a request, as the command
    // refusals do, still give valid JSON.
    return dumped({{"error", reason}});
}
