#pragma once

#include "app/choreography_edit/edit_session.h"
#include "app/console/console_state.h"
#include "app/console/console_tracks.h"

#include <string>

// The console's answers as JSON text (UTF-8, one line).

// GET /api/state, and each state event of the live stream.
std::string state_json(const ConsoleSnapshot& snapshot, bool transport, const EditStatus& edit);

// The answer to an edit, save or reload: {"ok": true, "revision": N, ...}
// or {"error": reason, ...}.
std::string edit_answer_json(const EditAnswer& answer);

// GET /api/tracks.
std::string tracks_json(const ConsoleTracks& tracks);

// GET /api/values?time=T.
std::string values_json(const ConsoleTracks& tracks, double seconds);

// {"version": N}, the live stream's tracks event.
std::string tracks_version_json(uint64_t version);

// {"ok": true} and {"error": reason}.
std::string ok_json();
std::string error_json(const std::string& reason);
