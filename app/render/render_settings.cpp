/*
 * Turns the command line into checked render settings, or into one line saying what is wrong. The
 * checks run in order, output name, picture size, then times, and the first problem ends them.
 * They work on a local copy that reaches the caller only when all have passed, so a refused
 * request leaves the caller's settings as they were.
 */
#include "app/render/render_settings.h"

#include "app/settings/production_time.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <utility>

namespace {

// The path's extension is lowered before comparing, so clip.MP4 matches; `wanted` must itself be
// lowercase, with its dot.
bool has_extension(const std::filesystem::path& path, const std::string& wanted)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == wanted;
}

std::string check_output(const CommandLine& line)
{
    const bool video = line.mode == RunMode::render_video;
    const char* extension = video ? ".mp4" : ".png";
    if (has_extension(line.outputPath, extension)) {
        return {};
    }
    return std::string(video ? "--render" : "--still") + ": \"" + line.outputPath + "\" does not end in " + extension +
           (video ? " (an MP4 video is written)" : " (a PNG picture is written)");
}

std::string check_size(const std::string& size, RenderSettings* settings)
{
    // Nine digits at most keep every match within 32 bits, so std::stoul cannot throw; a longer
    // number is refused as malformed, not as too large.
    static const std::regex format(R"(^([0-9]{1,9})x([0-9]{1,9})$)");
    std::smatch match;
    if (!std::regex_match(size, match, format)) {
        return "--size: \"" + size + "\" is not WIDTHxHEIGHT in pixels, such as 1280x720";
    }
    const unsigned long width = std::stoul(match[1].str());
    const unsigned long height = std::stoul(match[2].str());
    if (width < 1 || height < 1 || width > max_render_side || height > max_render_side) {
        return "--size " + size + ": width and height must be from 1 to " + std::to_string(max_render_side) + " pixels";
    }
    settings->width = static_cast<uint32_t>(width);
    settings->height = static_cast<uint32_t>(height);
    return {};
}

// The configured window may be larger than a render may be.
std::string check_window_size(const RenderSettings& settings)
{
    if (settings.width <= max_render_side && settings.height <= max_render_side) {
        return {};
    }
    return "The window size in config.toml, " + std::to_string(settings.width) + " x " +
           std::to_string(settings.height) + ", is larger than a render may be (at most " +
           std::to_string(max_render_side) + " pixels a side); choose a --size";
}

std::string check_video_range(const CommandLine& line, RenderSettings* settings)
{
    settings->fps = line.fps.value_or(default_render_fps);
    if (settings->fps < 1 || settings->fps > max_render_fps) {
        return "--fps " + std::to_string(settings->fps) + ": the frame rate must be from 1 to " +
               std::to_string(max_render_fps) + " frames per second";
    }
    const double from = line.from.value_or(0.0);
    const double to = line.to.value_or(production_end_seconds);
    for (const auto& [option, seconds] : {std::pair{"--from", from}, std::pair{"--to", to}}) {
        if (std::string problem = production_time_problem(option, seconds); !problem.empty()) {
            return problem;
        }
    }
    // An empty range is refused here as well as a reversed one, so the frame count below is never
    // negative.
    if (!(from < to)) {
        return "--from " + seconds_text(from) + " is not before --to " + seconds_text(to);
    }
    settings->from = from;
    // Rounded to the nearest frame: 0.99 s at 60 frames per second is 59.4, so 59 frames. A range
    // shorter than half a frame rounds to 0 and is refused.
    settings->frameCount = std::llround((to - from) * settings->fps);
    if (settings->frameCount < 1) {
        return "--from " + seconds_text(from) + " to --to " + seconds_text(to) + " holds no frame at " +
               std::to_string(settings->fps) + " frames per second";
    }
    return {};
}

std::string check_still_time(const CommandLine& line, RenderSettings* settings)
{
    if (std::string problem = production_time_problem("--still", line.stillSeconds); !problem.empty()) {
        return problem;
    }
    settings->from = line.stillSeconds;
    settings->frameCount = 1;
    settings->fps = default_render_fps; // unused: one frame
    return {};
}

} // namespace

std::string check_render(const CommandLine& line, uint32_t windowWidth, uint32_t windowHeight, RenderSettings* settings)
{
    RenderSettings checked;
    checked.output = line.outputPath;
    checked.video = line.mode == RunMode::render_video;
    checked.lightsStrip = line.lightsStrip;
    checked.width = windowWidth;
    checked.height = windowHeight;
    std::string error = check_output(line);
    if (error.empty()) {
        // A given --size replaces the window's size, which is then not held against the limit.
        error = line.size.empty() ? check_window_size(checked) : check_size(line.size, &checked);
    }
    if (error.empty()) {
        error = checked.video ? check_video_range(line, &checked) : check_still_time(line, &checked);
    }
    if (error.empty()) {
        *settings = checked;
    }
    return error;
}

double frame_time(const RenderSettings& settings, int64_t index)
{
    // Worked out from the index rather than by adding a step each time, so rounding errors do not
    // pile up: from 30 s at 60 frames per second, index 90 is 31.5 s.
    return settings.from + static_cast<double>(index) / settings.fps;
}
