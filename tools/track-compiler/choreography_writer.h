#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/track-compiler/choreography_parser.h"

// Tracks whose file would land outside the output folder once the links
// already in it are followed (a link named like a track's subfolder, say):
// one error for each, at its 'track' line. Nothing may be written unless
// this is empty.
std::vector<ChoreographyError> find_tracks_leaving_folder(const Choreography& choreography,
                                                          const std::filesystem::path& output_dir);

// Writes one track file per track inside the output directory (a "/" in a
// track name places its file in a subfolder). On failure returns false with
// a one-line `error` naming the file.
bool write_choreography(const Choreography& choreography, const std::filesystem::path& output_dir, std::string& error);
