/*
 * Runs the checks in a fixed order and gathers their lines in one list, printed at the end. The
 * settings come first and the device second because later checks take their results: the window
 * size is judged by both, the pictures by the device's limit. A failed line does not keep the
 * checks after it from running.
 */
#include "app/check/check_run.h"

#include "app/check/machine_checks.h"
#include "app/check/production_file_checks.h"
#include "app/settings/config.h"
#include "engine/vkutil/picture_decoding.h"

#include <optional>

namespace {

// The settings file read as the show reads it (--fullscreen included); without it the checks that
// judge by the settings say so instead.
std::optional<Config> check_settings(const CommandLine& line, CheckLines* lines)
{
    const std::string& path = line.settingsFile;
    try {
        Config config = read_config(path);
        // The switch can turn full screen on, but leaving it out does not turn off what the file
        // asks for.
        config.fullscreen = config.fullscreen || line.fullscreen;
        lines->push_back(passed("settings", path));
        return config;
    } catch (const ConfigError& error) {
        lines->push_back(failed("settings", error.what()));
        return std::nullopt;
    }
}

void check_by_settings(const Config& config, const DeviceFacts& device, CheckLines* lines)
{
    lines->push_back(check_window_fits_device(config, device));
    lines->push_back(check_display(config));
    lines->push_back(check_lights_destination(config));
    if (std::optional<CheckLine> dmx = check_dmx_daemon(config)) {
        lines->push_back(*dmx);
    }
}

} // namespace

int run_check(const CommandLine& line)
{
    CheckLines lines;
    const std::optional<Config> config = check_settings(line, &lines);
    DeviceFacts device;
    lines.push_back(check_vulkan_device(&device));
    if (config) {
        check_by_settings(*config, device, &lines);
    }
    lines.push_back(check_sound_device());
    check_shaders(&lines);
    // largestImageSide is 0 without a device, so a fixed limit takes its place and the pictures
    // are still judged.
    check_pictures(device.found ? device.largestImageSide : vkutil::side_every_device_takes, &lines);
    check_planet_mesh(&lines);
    check_tracks(&lines);
    check_music(&lines);
    return print_check_report(lines);
}
