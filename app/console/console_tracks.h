#pragma once

#include "sync/track_store.h"

#include <cstdint>
#include <string>
#include <vector>

// The production's tracks as the console shows them: a copy of every
// track's keys, made on the frame loop (the only thread that touches the
// tracks) when they are read and each time they are read again, and read
// by the server's threads for as long as they need it.

struct ConsoleTrack {
    std::string name;
    std::vector<TrackKey> keys;
};

struct ConsoleTracks {
    uint64_t version = 0;             // grows each time the tracks are read again or edited
    uint64_t editRevision = 0;        // the edit revision the keys are at (0: no editing)
    std::vector<ConsoleTrack> tracks; // the production's tracks, in registration order
};

// On the frame loop: the production's tracks as they are now.
ConsoleTracks copy_production_tracks(uint64_t version);

// The named tracks' values at that production time, evaluated as a frame
// evaluates them, in the order of `tracks.tracks`.
std::vector<double> console_track_values(const ConsoleTracks& tracks, double seconds);
