#include "sync/track_file_watch.h"

namespace {

TrackFileStamp stamp_of(Track* track, const std::string& path)
{
    TrackFileStamp stamp;
    stamp.track = track;
    stamp.path = path;
    std::error_code error;
    stamp.written = std::filesystem::last_write_time(path, error);
    stamp.present = !error;
    if (stamp.present) {
        stamp.size = std::filesystem::file_size(path, error);
    }
    return stamp;
}

bool differs(const TrackFileStamp& seen, const TrackFileStamp& now)
{
    return seen.present != now.present || seen.written != now.written || seen.size != now.size;
}

} // namespace

TrackFileWatch watch_track_files(const TrackDevice& device)
{
    TrackFileWatch watch;
    for (uint64_t index = 0; index < device.track_count; ++index) {
        Track* track = device.tracks[index];
        watch.stamps.push_back(stamp_of(track, track_file_path(device.base_name, track->name)));
    }
    return watch;
}

int reload_changed_tracks(const TrackDevice& device, TrackFileWatch& watch)
{
    int reloaded = 0;
    for (TrackFileStamp& seen : watch.stamps) {
        const TrackFileStamp now = stamp_of(seen.track, seen.path);
        if (!differs(seen, now) || !now.present) {
            continue; // a file removed for a moment keeps the track's keys
        }
        if (reload_track(device, *seen.track)) {
            seen = now;
            ++reloaded;
        }
    }
    return reloaded;
}
