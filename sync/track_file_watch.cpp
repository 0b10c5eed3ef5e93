/*
 * Remembers how each track's file looked and reads it again once its kind, size or modification
 * time differs. Results are only collected in the news; no track is changed here.
 */
#include "sync/track_file_watch.h"

#include <utility>

#include "sync/track_file_reader.h"

TrackFileWatch watch_track_files(const TrackDevice& device)
{
    TrackFileWatch watch;
    for (uint64_t index = 0; index < device.track_count; ++index) {
        Track* track = device.tracks[index];
        TrackFileStamp stamp;
        stamp.track = track;
        // Copied into the stamp at once, since the next call overwrites the store's path buffer.
        stamp.path = track_file_path(device.base_name, track->name);
        stamp.seen = look_at_track_file(stamp.path.c_str());
        watch.stamps.push_back(std::move(stamp));
    }
    return watch;
}

void look_at_track_file_again(TrackFileStamp& stamp, const TrackFileIo& io, TrackFileNews& news)
{
    const TrackFileFacts now = look_at_track_file(stamp.path.c_str());
    if (now == stamp.seen)
        return;
    TrackFileRead read = read_track_file(io, stamp.path.c_str());
    // Stamped as it was read, so a change made during the read is seen next time.
    stamp.seen = read.facts;
    if (read.verdict == TrackFileVerdict::whole) {
        news.fresh.push_back({stamp.track, std::move(read.keys), read.key_count});
        // Forgetting the last problem lets the same one be reported again if it returns after a
        // good version.
        stamp.said.clear();
        return;
    }
    if (read.verdict == TrackFileVerdict::missing) {
        stamp.said.clear();
        return;
    }
    std::string problem = track_file_problem(read);
    // The text includes counts and sizes, so a broken file whose size changes can be reported
    // anew.
    if (problem != stamp.said) {
        news.notices.push_back(track_file_notice(stamp.path, "left as it was", read));
        stamp.said = std::move(problem);
    }
}
