#include "app/config.h"
#include "app/music_player.h"
#include "app/stop_signals.h"
#include "engine/vk_engine.h"
#include "lights/lights_sender.h"
#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"

#include <GLFW/glfw3.h>

#include <cstdio>

namespace {

constexpr const char* production_title = "Zar Mun";
constexpr const char* config_file = "config.toml";
constexpr const char* music_file = "assets_export/space_noise.mp3";
constexpr double production_end_seconds = 122.0;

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

    set_music_clock(music_position);
    start_music(music_file);

    while (!glfwWindowShouldClose(engine.window)) {
        play_one_frame(engine);
    }

    stop_music();
    engine.cleanup();
    return 0;
}
