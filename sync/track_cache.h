#pragma once

#include <map>

#include "sync/track_store.h"

// Tracks by the address of their name constant (the pointer, not the text):
// every caller passes the same constant of sync/track_names.h.
using TrackCache = std::map<const char*, Track*>;

// Finds or loads the track and caches it under the address of `name`,
// replacing an earlier entry for that address. May return null.
Track* register_track(const char* name);

// The named track's value at the present music position. A name not yet
// registered is registered by this call, which then gives 0.0; a track that
// could not be made gives 0.0.
float track_value(const char* name);
