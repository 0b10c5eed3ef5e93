/*
 * Passes freshly read tracks from a TrackReloader to the frame loop and prints what happened.
 * Without a current track device no reloader is made, and reloading returns 0 at once.
 */
#include "app/rehearsal/rehearsal_tracks.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::milliseconds look_interval{250};

} // namespace

LiveTracks watch_live_tracks()
{
    LiveTracks live;
    if (const TrackDevice* device = current_track_device()) {
        live.reloader = std::make_unique<TrackReloader>(watch_track_files(*device), device->io, look_interval);
    }
    return live;
}

int reload_live_tracks(LiveTracks& live)
{
    if (!live.reloader) {
        return 0;
    }
    const int reloaded = live.reloader->take_fresh_tracks(live.notices);
    // A line of its own, after the status line a terminal rewrites in place.
    for (const std::string& notice : live.notices) {
        std::printf("\n%s\n", notice.c_str());
    }
    if (reloaded > 0) {
        std::printf("\nTracks read again: %d changed file%s\n", reloaded, reloaded == 1 ? "" : "s");
    }
    // Clearing the notices keeps them from being printed again in the next frame; a frame with no
    // news skips the flush.
    if (reloaded > 0 || !live.notices.empty()) {
        live.notices.clear();
        std::fflush(stdout);
    }
    return reloaded;
}

void stop_live_tracks(LiveTracks& live)
{
    // A later reload_live_tracks finds no reloader and does nothing.
    live.reloader.reset();
}
