#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/track_store.h"

// Rewrites a choreography text so that one track holds new keys, touching
// as little of the text as it can: see edit_track_text.

struct TrackTextEdit {
    std::string text;  // the new text (empty when `error` is set)
    std::string error; // why the text could not be edited, in one line
};

// `keys` must be in strictly increasing row order. The result parses back
// to exactly `keys` for that track and to the same keys for every other one.
// Only that track's lines change: an unchanged key keeps its line as written
// (its time as "12.5s" or "row 125", its trailing comment); a key whose
// value or interpolation changed keeps its time, indentation and trailing
// comment; a deleted key loses its line; a new key gets a plain line of its
// own after the keys before it. Every comment and blank line stays. A repeat
// block stays unless a change falls among the keys it lays down; then it is
// laid out as plain keys (its comments kept), since a block cannot say that
// one of its passes differs. A track the text does not hold is added at its
// end. Line ends follow the text's first line (CRLF or LF).
TrackTextEdit edit_track_text(std::string_view text, const std::string& track_name, const std::vector<TrackKey>& keys);

// A key as a line of the text: "12.5s  0.35  linear".
std::string key_line_text(const TrackKey& key);
