/*
 * Asks the machine for its Vulkan device, display, sound output and light destinations, and words
 * each answer as a CheckLine. check_vulkan_device must run before check_window_fits_device, which
 * reads the DeviceFacts it fills. GLFW and the Vulkan instance are started and shut down again
 * inside the check that uses them, so no window system or driver state passes from one check to
 * the next.
 */
#include "app/check/machine_checks.h"

#include "app/music/music_player.h"
#include "engine/vk_bringup.h"
#include "lights/dmx_output.h"
#include "lights/udp_socket.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace {

std::string size_text(int64_t width, int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The three parts are packed into one number: 4206842 reads as "1.3.250".
std::string version_text(uint32_t version)
{
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." + std::to_string(VK_API_VERSION_MINOR(version)) + "." +
           std::to_string(VK_API_VERSION_PATCH(version));
}

// glfwGetError also clears the error it reports, so this gives the reason once, and has to be
// called right after the GLFW call that failed. The pointer stays null when no error is stored.
std::string window_system_reason()
{
    const char* reason = nullptr;
    glfwGetError(&reason);
    return reason != nullptr ? reason : "no reason given";
}

// Whether the monitor offers exactly that mode; the modes it offers otherwise.
std::string mode_problem(GLFWmonitor* monitor, int width, int height)
{
    // An exact match ends the search with an empty string, which means no problem. Otherwise the
    // loop has collected the sizes for the message; a size offered at several refresh rates is
    // listed once for each. If GLFW returns no list, count is 0 and the message says "no mode".
    int count = 0;
    const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
    std::string offered;
    for (int index = 0; index < count; ++index) {
        if (modes[index].width == width && modes[index].height == height) {
            return {};
        }
        offered += (offered.empty() ? "" : ", ") + size_text(modes[index].width, modes[index].height);
    }
    return "full screen at " + size_text(width, height) + " is not available (the monitor offers " +
           (offered.empty() ? std::string("no mode") : offered) + ")";
}

} // namespace

CheckLine check_vulkan_device(DeviceFacts* facts)
{
    // The early return leaves facts as the caller made it, found false and side 0, which is how
    // the later checks know there is no device.
    const char* subject = "Vulkan device";
    if (!vulkan_device_present()) {
        return failed(subject, "no Vulkan driver with a device is available");
    }
    InstanceSettings settings;
    settings.applicationName = "zarmun --check";
    const BuiltInstance built = build_instance(settings);
    // No window exists here, so the device is chosen with a null surface.
    const SelectedDevice selected = select_physical_device(built.instance, VK_NULL_HANDLE, VK_API_VERSION_1_1);
    // The instance can go before the facts are read: the properties are plain data held in
    // selected, not handles that need it.
    vkDestroyInstance(built.instance, nullptr);
    facts->found = true;
    facts->largestImageSide = selected.properties.limits.maxImageDimension2D;
    // The driver version is printed as the bare number because vendors pack it in their own ways,
    // unlike the API version.
    return passed(subject, std::string(selected.properties.deviceName) + ", Vulkan " +
                               version_text(selected.properties.apiVersion) + ", driver version " +
                               std::to_string(selected.properties.driverVersion));
}

CheckLine check_window_fits_device(const Config& config, const DeviceFacts& facts)
{
    const char* subject = "window size";
    const std::string size = size_text(config.width, config.height);
    if (!facts.found) {
        return failed(subject, size + " cannot be judged without a Vulkan device");
    }
    const std::string limit = " (the device's largest image side is " + std::to_string(facts.largestImageSide) + ")";
    // The limit itself still fits: at 16384, a width of 16384 passes and 16385 fails. The casts
    // turn a negative size into a huge one, -1 into 4294967295, so it fails here too.
    if (static_cast<uint32_t>(config.width) > facts.largestImageSide ||
        static_cast<uint32_t>(config.height) > facts.largestImageSide) {
        return failed(subject, size + " is larger than the device draws" + limit);
    }
    return passed(subject, size + limit);
}

CheckLine check_display(const Config& config)
{
    const char* subject = "display";
    // A failed start returns at once. After a successful one all branches meet at glfwTerminate
    // below, so a new early return in between would leave GLFW running.
    if (glfwInit() != GLFW_TRUE) {
        return failed(subject, "no display: " + window_system_reason());
    }
    CheckLine line;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr) {
        // The mode list matters only for full screen; a window of any size gives an empty problem
        // and passes here.
        line = failed(subject, "the display has no monitor");
    } else if (const std::string problem = config.fullscreen ? mode_problem(monitor, config.width, config.height) : "";
               !problem.empty()) {
        line = failed(subject, problem);
    } else {
        // The monitor's name belongs to GLFW and is copied into the line before glfwTerminate
        // frees it. The text reads like "DP-1 at 1920 x 1080; a window of 1280 x 720".
        line =
            passed(subject, std::string(glfwGetMonitorName(monitor)) + " at " + size_text(mode->width, mode->height) +
                                (config.fullscreen ? "; full screen at " : "; a window of ") +
                                size_text(config.width, config.height));
    }
    glfwTerminate();
    return line;
}

CheckLine check_sound_device()
{
    std::string said;
    const bool opened = try_sound_output(&said);
    return opened ? passed("sound device", said) : failed("sound device", "no output opens: " + said);
}

CheckLine check_lights_destination(const Config& config)
{
    const char* subject = "lights";
    // Lights switched off are a valid choice, so a port of 0 or below passes, and the address is
    // not looked at.
    if (config.port <= 0) {
        return passed(subject, "off (lights.port is " + std::to_string(config.port) + ")");
    }
    uint32_t address = 0;
    // Only the parser's verdict counts; the parsed address is not used.
    if (!parse_ipv4(config.url, &address)) {
        return failed(subject, "\"" + config.url + "\" is not a dotted-decimal IPv4 address");
    }
    return passed(subject, config.url + " port " + std::to_string(config.port) + " (nothing sent)");
}

std::optional<CheckLine> check_dmx_daemon(const Config& config)
{
    // No value means no line at all, so a production without DMX is not counted as one check more.
    if (!config.dmx) {
        return std::nullopt;
    }
    const std::string problem = dmx_daemon_problem(*config.dmx);
    return problem.empty()
               ? passed("DMX", "the lighting daemon answers on port " + std::to_string(config.dmx->daemon_port) +
                                   " and has " + universes_text(patched_universes(*config.dmx)))
               : failed("DMX", problem);
}
