#pragma once

// What the program reads from the production folder it is started in, and
// how long the production lasts.
inline constexpr const char* config_file = "config.toml";
inline constexpr const char* music_file = "assets_export/space_noise.mp3";
inline constexpr double production_end_seconds = 122.0;
