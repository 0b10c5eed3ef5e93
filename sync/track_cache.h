#pragma once

#include <cstring>
#include <map>

#include "sync/track_store.h"

// Orders names by their text, so that every copy of a name, wherever its
// constant is defined, finds the one entry (and no lookup allocates).
struct TrackNameLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Tracks by name. The entries point into the track device they came from:
// destroy_track_device drops them together with its tracks.
using TrackCache = std::map<const char*, Track*, TrackNameLess>;

// Finds or loads the track and caches it under `name`, replacing an earlier
// entry of that text. May return null. `name` must live as long as the
// entry (the production's names are constants).
Track* register_track(const char* name);

// The named track's value at that row. A name not yet registered is
// registered by this call, which then gives 0.0; a track that could not be
// made gives 0.0.
float track_value_at(const char* name, double row);

// The named track's value at the present music position.
float track_value(const char* name);

// Drops every entry that points at a track of `device`, which is about to
// free them.
void forget_tracks_of(const TrackDevice* device);
