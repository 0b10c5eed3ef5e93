#pragma once

#include <string>
#include <vector>

#include "sync/track_store.h"

// Writes the keys as a track file. False when the file cannot be written
// whole (or the keys are too many for the file's 32-bit count).
bool write_track_file(const std::string& path, const std::vector<TrackKey>& keys);
