#pragma once

#include "sync/track_store.h"

#include <filesystem>
#include <string>
#include <vector>

// Writing an edited choreography into the production folder: each track
// file, then the text, whole through a temporary name and a rename, so that
// a crash at any moment leaves every file either as it was or as it is now
// meant to be, never part of one.

struct TrackToSave {
    std::string name;
    std::vector<TrackKey> keys;
};

// Empty when every file was written, otherwise one line naming the file that
// was not (the files before it are written; it and those after it are as
// they were).
std::string save_choreography(const std::filesystem::path& folder, const std::string& text,
                              const std::vector<TrackToSave>& tracks);

// The text as it is on disk now; false with `problem` set when it cannot be read.
bool read_choreography_text(const std::filesystem::path& folder, std::string& text, std::string& problem);
