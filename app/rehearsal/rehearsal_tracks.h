#pragma once

#include "sync/track_reloader.h"

#include <memory>
#include <string>
#include <vector>

// Track files rewritten during a rehearsal (the choreographer ran the
// compiler again) are read again within a second, and the next frame plays
// them. A helper thread looks at the files a few times a second and reads
// the changed ones; a frame only puts in place what it has read.
struct LiveTracks {
    std::unique_ptr<TrackReloader> reloader; // none without a track device
    std::vector<std::string> notices;        // taken in a frame, said at once
};

// Stamps the files of the tracks loaded so far and starts looking at them.
LiveTracks watch_live_tracks();

// Puts the tracks read again in place, saying so in a line, and says which
// files were left as they were, and why. Returns how many took new keys.
int reload_live_tracks(LiveTracks& live);

// Stops looking (before the tracks go, at the end of the run).
void stop_live_tracks(LiveTracks& live);
