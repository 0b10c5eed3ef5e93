#pragma once

#include "app/check/check_report.h"

#include <cstdint>

// The production's part of the pre-show check, in its folder (the working
// folder by then): every file the show reads, read and judged by the
// program's own loaders. One line per file.

// Each shader declares "main" for the stage its name says.
void check_shaders(CheckLines* lines);

// Each picture decodes, and is no larger than `largestSide` pixels a side.
void check_pictures(uint32_t largestSide, CheckLines* lines);

void check_planet_mesh(CheckLines* lines);

// Each of the production's tracks has a whole track file.
void check_tracks(CheckLines* lines);

// The music decodes, to at least the production's length.
void check_music(CheckLines* lines);
