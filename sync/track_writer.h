#pragma once

#include <string>
#include <vector>

#include "sync/track_store.h"

// Writes the keys as a track file, whole or not at all: a reader sees the old
// file or the whole new one, never part of it; a link at the path is
// replaced, not followed. False when the file cannot be written whole (or
// the keys are too many for the file's 32-bit count), with the reason in
// *problem when one is asked for; nothing is left behind then.
bool write_track_file(const std::string& path, const std::vector<TrackKey>& keys, std::string* problem = nullptr);
