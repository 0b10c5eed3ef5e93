#include "app/config.h"
#include "app/music_player.h"
#include "app/stop_signals.h"
#include "app/window_system_watch.h"
#include "engine/vk_engine.h"
#include "lights/lights_sender.h"
#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* production_title = "Zar Mun";
constexpr const char* config_file = "config.toml";
constexpr const char* music_file = "assets_export/space_noise.mp3";
constexpr double production_end_seconds = 122.0;
// The show could not go on for want of a window (listed in the README with
// the other exit statuses).
constexpr int status_window_lost = 3;

// A stop request from outside (SIGINT, SIGTERM) ends the run as Escape does.
void end_on_stop_request(GLFWwindow* window)
{
    const char* request = stop_request_name();
    if (request == nullptr) {
        return;
    }
    std::printf("Stop requested (%s); ending the run\n", request);
    std::fflush(stdout);
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// One frame of the production: end tests, the lights, then the picture. A
// close flag set here still lets this iteration send and draw once more.
void play_one_frame(VkEngine& engine)
{
    glfwPollEvents();
    if (glfwGetKey(engine.window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        glfwSetWindowShouldClose(engine.window, GLFW_TRUE);
    }
    end_on_stop_request(engine.window);
    if (engine.productionTime > production_end_seconds) {
        glfwSetWindowShouldClose(engine.window, GLFW_TRUE);
    }

    const float right = track_value(track_names::LightRight);
    const float left = track_value(track_names::LightLeft);
    const float back = track_value(track_names::LightBack);
    const float front = track_value(track_names::LightFront);
    send_lights(front, back, left, right);

    engine.draw();
}

// Called from inside the window system's library, which cannot go on: end
// here, with the music device closed first.
void end_on_lost_display()
{
    std::printf("The connection to the display was lost; the run ends here\n");
    std::fflush(stdout);
    stop_music();
    std::exit(status_window_lost);
}

bool window_lost(const VkEngine& engine) { return engine.windowLost || window_destroyed_from_outside(); }

} // namespace

int main()
{
    watch_stop_signals();
    VkEngine engine{};

    Config config;
    try {
        config = read_config(config_file);
    } catch (const ConfigError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    if (config.port > 0) {
        open_lights(config.url, config.port);
    }

    engine.init(config.width, config.height, config.fullscreen, production_title);
    if (!engine.initialized) {
        std::printf("Start-up stopped: no Vulkan driver or no display is available for a window\n");
        return 2;
    }

    // A quick tap of Escape, pressed and released between two looks at the
    // keyboard (easily done at a low frame rate), still counts as a press.
    glfwSetInputMode(engine.window, GLFW_STICKY_KEYS, GLFW_TRUE);
    watch_window_system(end_on_lost_display);

    set_music_clock(music_position);
    start_music(music_file);

    while (!glfwWindowShouldClose(engine.window) && !window_lost(engine)) {
        play_one_frame(engine);
    }

    // The lights keep their last colours either way, as a rig holds its last look.
    const bool lost = window_lost(engine);
    if (lost) {
        check_display_connection();
        std::printf("The window was closed by another program; the run ends here\n");
        std::fflush(stdout);
    }
    stop_music();
    engine.cleanup();
    return lost ? status_window_lost : 0;
}
