/*
 * Checks the track files at most once every 250 ms; calls in between return early. The caller's
 * LiveTracks holds the watch and the time of the last look.
 */
#include "app/rehearsal_tracks.h"

#include <cstdio>

namespace {

constexpr std::chrono::milliseconds look_interval{250};

} // namespace

LiveTracks watch_live_tracks()
{
    LiveTracks live;
    if (const TrackDevice* device = current_track_device()) {
        live.watch = watch_track_files(*device);
    }
    live.lastLook = std::chrono::steady_clock::now();
    return live;
}

void reload_live_tracks(LiveTracks& live)
{
    const auto now = std::chrono::steady_clock::now();
    const TrackDevice* device = current_track_device();
    if (device == nullptr || now - live.lastLook < look_interval) {
        return;
    }
    // Set before the reading, so a look begun at 1.00 s allows the next at 1.25 s.
    live.lastLook = now;
    if (const int reloaded = reload_changed_tracks(*device, live.watch); reloaded > 0) {
        std::printf("\nTracks read again: %d changed file%s\n", reloaded, reloaded == 1 ? "" : "s");
        std::fflush(stdout);
    }
}
