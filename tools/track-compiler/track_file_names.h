#pragma once

#include <filesystem>
#include <string>

// The file a track's keys go to, relative to the output folder: the store's
// own name for it with the production's track base name
// (<base name>_<encoded name>.track).
std::filesystem::path track_file_name(const std::string& track_name);

// Why a track name can have no file of its own inside the output folder, in
// a few words, or empty when it can: a name too long for the store's paths,
// a leading '/', or a ".." that climbs out.
std::string track_name_problem(const std::string& track_name);
