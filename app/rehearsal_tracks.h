#pragma once

#include "sync/track_file_watch.h"

#include <chrono>

// Track files rewritten during a rehearsal (the choreographer ran the
// compiler again) are read again within a second, and the next frame plays
// them. Looks at the files a few times a second, not every frame.
struct LiveTracks {
    TrackFileWatch watch;
    std::chrono::steady_clock::time_point lastLook{};
};

// Stamps the files of the tracks loaded so far.
LiveTracks watch_live_tracks();

// Reads changed files again, saying so in a line.
void reload_live_tracks(LiveTracks& live);
