#include "app/choreography_edit/edit_request.h"

#include "app/settings/production_files.h"
#include "sync/track_evaluation.h"
#include "sync/track_names.h"
#include "tools/track-compiler/interpolation_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

using nlohmann::json;

// A text of the request in quotes, as JSON writes it: a line break or other
// control character in it cannot break the refusal's one line.
std::string quoted(const std::string& text)
{
    return json(text).dump();
}

std::string unknown_keys(const json& object, std::initializer_list<std::string_view> known, const std::string& where)
{
    for (const auto& [key, value] : object.items()) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            return "unknown key " + quoted(key) + " in " + where;
        }
    }
    return {};
}

// The position in the list is the track's index everywhere in the edit code, in TrackChange as in
// the key lists of EditSession.
std::optional<size_t> production_track(std::string_view name)
{
    const auto& names = track_names::production_tracks;
    const auto found = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
    if (found == std::end(names)) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - std::begin(names));
}

// A row: a JSON integer within the production.
std::optional<int32_t> row_of(const json& value)
{
    // A number written as 5.0 is a floating-point value to the JSON library and is refused, though
    // it is whole.
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    // An unsigned number too large for int64_t turns negative here, 18446744073709551615 into -1,
    // and the range test refuses it. That test also makes the narrowing to int32_t lossless.
    const int64_t row = value.get<int64_t>();
    if (row < 0 || row > last_edit_row()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(row);
}

std::string row_refusal(const std::string& track)
{
    return "track " + track + ": a row is an integer from 0 to " + std::to_string(last_edit_row());
}

// One key of `put`, or why not.
std::variant<TrackKey, std::string> key_of(const json& key, const std::string& track)
{
    if (!key.is_object()) {
        return "track " + track + ": each key of \"put\" is an object";
    }
    if (std::string unknown = unknown_keys(key, {"row", "value", "interpolation"}, "a key of " + track);
        !unknown.empty()) {
        return unknown;
    }
    // A missing row and a bad one both end as no value and get the same refusal.
    const auto row = key.contains("row") ? row_of(key["row"]) : std::nullopt;
    if (!row) {
        return row_refusal(track);
    }
    const auto value = key.find("value");
    // NAN stands for a value that is missing or not a number, so the one test below refuses those
    // too. The bound is that of float, in which keys are stored: 1e39 is finite as a double but
    // would not fit.
    const double number = value != key.end() && value->is_number() ? value->get<double>() : NAN;
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        return "track " + track + ": a value is a finite number";
    }
    const auto interpolation = key.find("interpolation");
    // A missing name, one that is not a string and an unknown one all end as no value. There is no
    // default interpolation.
    const auto kind = interpolation != key.end() && interpolation->is_string()
                          ? interpolation_from_name(interpolation->get_ref<const std::string&>())
                          : std::nullopt;
    if (!kind) {
        return "track " + track + ": the interpolation is one of step, linear, smooth, ramp";
    }
    return TrackKey{*row, static_cast<float>(number), *kind};
}

std::variant<TrackChange, std::string> change_of(const json& change)
{
    if (!change.is_object()) {
        return std::string("each change is an object");
    }
    if (std::string unknown = unknown_keys(change, {"track", "remove", "put"}, "a change"); !unknown.empty()) {
        return unknown;
    }
    const auto name = change.find("track");
    if (name == change.end() || !name->is_string()) {
        return std::string("a change needs \"track\", a track's name");
    }
    const std::string& track = name->get_ref<const std::string&>();
    const auto index = production_track(track);
    if (!index) {
        return quoted(track) + " is not one of the production's tracks";
    }
    TrackChange parsed;
    parsed.track = *index;
    if (const auto remove = change.find("remove"); remove != change.end()) {
        if (!remove->is_array()) {
            return "track " + track + ": \"remove\" is a list of rows";
        }
        for (const json& row : *remove) {
            const auto removed = row_of(row);
            if (!removed) {
                return row_refusal(track);
            }
            parsed.remove.push_back(*removed);
        }
    }
    if (const auto put = change.find("put"); put != change.end()) {
        if (!put->is_array()) {
            return "track " + track + ": \"put\" is a list of keys";
        }
        for (const json& key : *put) {
            auto parsedKey = key_of(key, track);
            if (std::string* reason = std::get_if<std::string>(&parsedKey)) {
                return std::move(*reason);
            }
            parsed.put.push_back(std::get<TrackKey>(parsedKey));
        }
    }
    return parsed;
}

// The JSON library stores a non-negative integer as unsigned, so 7 is accepted and -1 or 7.0 is
// not. Absent and malformed look the same to the caller, which has to test for the key itself
// where the difference matters.
std::optional<uint64_t> revision_of(const json& body)
{
    const auto revision = body.find("baseRevision");
    if (revision == body.end() || !revision->is_number_unsigned()) {
        return std::nullopt;
    }
    return revision->get<uint64_t>();
}

// body must hold the key that names the move: indexing a const JSON object by a missing key is
// undefined. parse_edit_request tests for it first.
ParsedEdit history_step_of(const json& body, HistoryMove move)
{
    const char* name = move == HistoryMove::undo ? "undo" : "redo";
    // The other move's key is unknown here, so a body with both "undo" and "redo" is refused, as
    // is one that mixes a move with "changes".
    if (std::string unknown = unknown_keys(body, {name, "baseRevision"}, std::string("an ") + name); !unknown.empty()) {
        return unknown;
    }
    // Only the JSON value true will do; 1 and "true" differ in type and are refused.
    if (body[name] != true) {
        return "\"" + std::string(name) + "\" is true when given";
    }
    // The revision is optional for a move, but one that is present and malformed is refused rather
    // than ignored.
    if (body.contains("baseRevision") && !revision_of(body)) {
        return std::string("\"baseRevision\" is a whole number");
    }
    return HistoryStep{move, revision_of(body)};
}

ParsedEdit edit_step_of(const json& body)
{
    if (std::string unknown = unknown_keys(body, {"baseRevision", "changes"}, "an edit"); !unknown.empty()) {
        return unknown;
    }
    // Unlike a move in the history, an edit must say which revision it was made on.
    const auto revision = revision_of(body);
    if (!revision) {
        return std::string("an edit needs \"baseRevision\", a whole number");
    }
    const auto changes = body.find("changes");
    if (changes == body.end() || !changes->is_array() || changes->empty()) {
        return std::string("an edit needs \"changes\", a list of at least one change");
    }
    EditStep step{*revision, {}};
    // The changes keep their order, which counts when two of them name the same track: the later
    // one works on the result of the earlier.
    for (const json& change : *changes) {
        auto parsed = change_of(change);
        if (std::string* reason = std::get_if<std::string>(&parsed)) {
            return std::move(*reason);
        }
        step.changes.push_back(std::move(std::get<TrackChange>(parsed)));
    }
    return step;
}

// The body as a JSON object, or why it is not one.
std::variant<json, std::string> json_object_of(std::string_view body)
{
    // The JSON reader would take a NUL for the end of the text.
    if (body.find('\0') != std::string_view::npos) {
        return std::string("the body is not JSON: it holds a NUL");
    }
    // The last argument turns exceptions off; text that cannot be parsed comes back as a discarded
    // value instead.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        return std::string("the body is not JSON");
    }
    if (!parsed.is_object()) {
        return std::string("the body is not a JSON object");
    }
    return parsed;
}

} // namespace

// The last row is itself allowed, so a production of 60 s at 10 rows per second has rows 0 to 600.
// Rounding keeps a product that falls just short, such as 1234.9999999, from losing a row.
int32_t last_edit_row()
{
    return static_cast<int32_t>(std::lround(production_end_seconds * rows_per_second));
}

ParsedEdit parse_edit_request(std::string_view body)
{
    const std::variant<json, std::string> object = json_object_of(body);
    if (const std::string* reason = std::get_if<std::string>(&object)) {
        return *reason;
    }
    const json& parsed = std::get<json>(object);
    // The presence of the key decides, not its value: {"undo": false} is taken as an undo and
    // refused there, never read as an edit.
    if (parsed.contains("undo")) {
        return history_step_of(parsed, HistoryMove::undo);
    }
    if (parsed.contains("redo")) {
        return history_step_of(parsed, HistoryMove::redo);
    }
    return edit_step_of(parsed);
}

std::string empty_body_problem(std::string_view body)
{
    const std::variant<json, std::string> object = json_object_of(body);
    if (const std::string* reason = std::get_if<std::string>(&object)) {
        return *reason;
    }
    // An array or a bare null is refused earlier as not an object, so empty here means exactly {}.
    return std::get<json>(object).empty() ? std::string() : std::string("the body is {} and nothing else");
}

// Names in neither of the two lists count as "light", unknown ones included; callers that care
// must check the name first.
const char* track_kind(std::string_view name)
{
    const auto names = [&](const auto& tracks) {
        return std::any_of(std::begin(tracks), std::end(tracks), [&](const char* track) { return name == track; });
    };
    if (names(track_names::letter_tracks)) {
        return "letter";
    }
    return names(track_names::planet_tracks) ? "planet" : "light";
}
