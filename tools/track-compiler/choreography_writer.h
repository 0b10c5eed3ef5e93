#pragma once

#include <filesystem>
#include <string>

#include "tools/track-compiler/choreography_parser.h"

// Where a track's file goes: the store's own file name (base name "sync")
// inside the output directory.
std::filesystem::path track_output_path(const std::filesystem::path& output_dir, const std::string& track_name);

// Writes one track file per track. On failure returns false with a one-line
// `error` naming the file.
bool write_choreography(const Choreography& choreography, const std::filesystem::path& output_dir,
                        std::string& error);
