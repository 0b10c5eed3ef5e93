#pragma once

#include "production/production_content.h"

// What the program reads from the production folder it is started in, and
// how long the production lasts.
inline constexpr const char* config_file = "config.toml";
inline constexpr const char* music_file = production_content::music_file;
inline constexpr const char* choreography_file = production_content::choreography_file;
inline constexpr double production_end_seconds = 122.0;
