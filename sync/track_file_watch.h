#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sync/track_store.h"

// Track files edited while the production plays (a choreographer compiling
// a new version) are read again; the rest are left alone.

struct TrackFileStamp {
    Track* track = nullptr;
    std::string path;
    bool present = false;
    std::filesystem::file_time_type written{};
    std::uintmax_t size = 0;
};

struct TrackFileWatch {
    std::vector<TrackFileStamp> stamps;
};

// Every track of the device, stamped as its file is now.
TrackFileWatch watch_track_files(const TrackDevice& device);

// Reads again each track whose file changed since its stamp. A change caught
// half written keeps its old stamp, so the next look tries again. Returns the
// number of tracks that took new keys.
int reload_changed_tracks(const TrackDevice& device, TrackFileWatch& watch);
