#pragma once

#include "sync/track_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The edit requests a console page sends, read from their JSON. Pure: the
// body in, a request or the reason it is refused out. Each refusal is one
// line; nothing of a refused request is ever applied.

// One track's part of an edit: the keys at `remove` go, then each key of
// `put` comes (in place of a key on its row).
struct TrackChange {
    size_t track = 0; // index into track_names::production_tracks
    std::vector<int32_t> remove;
    std::vector<TrackKey> put;
};

// One undoable step.
struct EditStep {
    uint64_t baseRevision = 0; // the revision the page saw
    std::vector<TrackChange> changes;
};

enum class HistoryMove { undo, redo };

struct HistoryStep {
    HistoryMove move = HistoryMove::undo;
    std::optional<uint64_t> baseRevision;
};

using ParsedEdit = std::variant<EditStep, HistoryStep, std::string>;

// Rows a key may sit on: the production's, 0.1 s apart.
int32_t last_edit_row();

ParsedEdit parse_edit_request(std::string_view body);

// Save and reload take `{}`: empty when the body is that, else why not.
std::string empty_body_problem(std::string_view body);

// "letter", "planet" or "light": keys are pasted only between tracks of one kind.
const char* track_kind(std::string_view name);
