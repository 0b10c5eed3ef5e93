#pragma once

#include "app/settings/command_line.h"
#include "app/settings/production_files.h"

#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr int default_render_fps = 60;
inline constexpr int max_render_fps = 240;
// Wider or taller than any H.264 level plays; the GPU's own limit may be lower.
inline constexpr uint32_t max_render_side = 8192;

// A render the command line asked for, checked: times in production seconds,
// sizes in pixels of the picture (a lights strip adds its band below).
struct RenderSettings {
    std::filesystem::path output;
    bool video = false; // else one still picture
    uint32_t width = 0;
    uint32_t height = 0;
    int fps = 0;
    double from = 0.0; // time of the first frame
    int64_t frameCount = 0;
    bool lightsStrip = false;
};

// Fills *settings and returns an empty string when the render can be made;
// otherwise one line saying what is wrong. The window size is the default.
std::string check_render(const CommandLine& line, uint32_t windowWidth, uint32_t windowHeight,
                         RenderSettings* settings);

// The production time frame `index` shows.
double frame_time(const RenderSettings& settings, int64_t index);
