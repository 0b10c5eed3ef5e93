#pragma once

#include <string>
#include <vector>

#include "sync/track_file_access.h"
#include "sync/track_store.h"

// Track files edited while the production plays (a choreographer compiling
// a new version) are read again; the rest are left alone. The watch only
// reads: the keys it finds are handed to the thread that evaluates the
// tracks, which puts them in place (replace_track_keys).

struct TrackFileStamp {
    Track* track = nullptr; // where new keys go; the watch never touches it
    std::string path;
    TrackFileFacts seen; // at the last look
    std::string said;    // the problem last said about the file; empty since it was last taken
};

struct TrackFileWatch {
    std::vector<TrackFileStamp> stamps;
};

// Keys read whole for a track.
struct FreshTrackKeys {
    Track* track = nullptr;
    TrackKeyArray keys;
    int32_t key_count = 0;
};

// What looks at the files found: tracks to replace, and one line for each
// file left as it was, in the order found.
struct TrackFileNews {
    std::vector<FreshTrackKeys> fresh;
    std::vector<std::string> notices;

    bool empty() const { return fresh.empty() && notices.empty(); }
};

// Every track of the device, stamped as its file is now (on the thread that
// loads tracks: the file names come from the store's one path buffer).
TrackFileWatch watch_track_files(const TrackDevice& device);

// Reads the file again if it changed since the last look. Whole keys go to
// `news`; a file that is not whole (caught half written, a FIFO, a count out
// of bounds...) leaves the track as it was, said in one line, and not again
// until the file changes to another problem. A missing file is passed over
// in silence: a file removed for a moment keeps the track's keys. Uses no
// process-wide state, so it may run on a thread of its own.
void look_at_track_file_again(TrackFileStamp& stamp, const TrackFileIo& io, TrackFileNews& news);
