#pragma once
#include "sync/track_store.h"
#include "tests/support/temp_directory.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A small but complete production laid out in a fresh temporary folder (a
// TempDirectory, kept for a look when its test failed): the built shaders,
// single-colour textures, a sphere for the planet, music (silent unless a
// tone is asked for), the given tracks and a config.toml.
struct FixtureTrack {
    const char* name = nullptr;
    std::vector<TrackKey> keys;
};

struct FixtureOptions {
    int width = 640;
    int height = 360;
    int lightsPort = 0;
    std::string lightsUrl = "127.0.0.1";
    double musicSeconds = 20.0;
    bool musicTone = false; // a steady tone on both channels instead of silence
    std::vector<FixtureTrack> tracks;
};

// Colours the fixture's pictures are painted with (sRGB bytes).
struct FixtureColours {
    static constexpr unsigned char planet[3] = {255, 0, 0};
    static constexpr unsigned char letter[3] = {0, 255, 0};
};

// Rows of the frame picture, from the top, that are drawn white (the rest is
// black, which lets the scene show through).
constexpr double fixture_frame_band = 0.08;
constexpr float fixture_planet_radius = 12.0f;

// Everything but config.toml; fails the calling test on any error.
void write_production_files(const std::filesystem::path& folder, const FixtureOptions& options);

std::string config_text(const FixtureOptions& options);

// A black PNG of the given size at `path`; fails the calling test on error.
void write_black_png(const std::filesystem::path& path, int width, int height);
