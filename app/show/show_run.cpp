#include "app/show/show_run.h"

#include "app/settings/config.h"
#include "app/music/music_player.h"
#include "app/settings/production_files.h"
#include "app/rehearsal/rehearsal_keys.h"
#include "app/rehearsal/rehearsal_status.h"
#include "app/rehearsal/rehearsal_tracks.h"
#include "app/show/show_console.h"
#include "app/platform/stop_signals.h"
#include "app/platform/terminal.h"
#include "app/platform/window_system_watch.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "lights/dmx_output.h"
#include "lights/lights_packet.h"
#include "lights/lights_sender.h"
#include "scene/frame_loop.h"
#include "sync/frame_values.h"
#include "sync/music_clock.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr const char* production_title = "Zar Mun";
// The show could not go on for want of a window (listed in the README with
// the other exit statuses).
constexpr int status_window_lost = 3;

// A stop request from outside (SIGINT, SIGTERM, SIGHUP) ends the run as Escape does.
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

// What a rehearsal adds to each frame: its keys, the track files read again
// when they change, and the status line.
struct Rehearsal {
    LiveTracks tracks;
    RehearsalStatus status;
};

// The end of the production: the run ends, or in a loop starts again.
void reach_the_end(GLFWwindow* window, bool loop)
{
    if (loop) {
        seek_music(0.0);
        return;
    }
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

// What a frame does besides drawing, each part only when asked for.
struct FrameExtras {
    bool loop = false;
    Rehearsal* rehearsal = nullptr;
    ShowConsole* console = nullptr;
    bool datagram = false; // the lights datagram is sent
};

// One frame of the production: end tests, then one moment of the music read
// once, its lights and its picture. A close flag set here still lets this
// iteration send and draw once more.
void play_one_frame(VkEngine& engine, const FrameExtras& extras)
{
    Rehearsal* rehearsal = extras.rehearsal;
    ShowConsole* console = extras.console;
    glfwPollEvents();
    if (glfwGetKey(engine.window, GLFW_KEY_ESCAPE) == GLFW_PRESS) {
        glfwSetWindowShouldClose(engine.window, GLFW_TRUE);
    }
    end_on_stop_request(engine.window);
    if (engine.productionTime > production_end_seconds) {
        reach_the_end(engine.window, extras.loop);
    }
    if (rehearsal != nullptr) {
        apply_rehearsal_keys(production_end_seconds);
        if (reload_live_tracks(rehearsal->tracks) > 0 && console != nullptr) {
            keep_console_edits_over_own_saves(*console);
            publish_console_tracks(*console);
        }
    }
    if (console != nullptr) {
        carry_out_console_commands(*console, production_end_seconds);
        take_console_edits(*console);
    }

    const FrameValues values = frame_values_now();
    const LightValues& lights = values.lights;
    send_lights(lights.front, lights.back, lights.left, lights.right);
    const StageColours colours = stage_colours(lights.front, lights.back, lights.left, lights.right);
    send_dmx(colours);
    if (console != nullptr) {
        publish_console_frame(*console, values, colours, extras.datagram);
    }
    draw_frame(engine, values);
    if (rehearsal != nullptr) {
        show_rehearsal_status(rehearsal->status, values.productionTime, values.lights, music_paused(), dmx_state());
    }
}

// Called from inside the window system's library, which cannot go on: end
// here, with the music device closed first.
void end_on_lost_display()
{
    std::printf("The connection to the display was lost; the run ends here\n");
    std::fflush(stdout);
    close_dmx();
    stop_music();
    std::exit(status_window_lost);
}

bool window_lost(const VkEngine& engine)
{
    return engine.windowLost || window_destroyed_from_outside();
}

} // namespace

int play_show(const CommandLine& line)
{
    VkEngine engine{};

    Config config;
    try {
        config = read_config(line.settingsFile);
    } catch (const ConfigError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    config.fullscreen = config.fullscreen || line.fullscreen;
    // Listening before anything opens: an address that cannot be had ends
    // the run before a window, the music or the lights.
    std::unique_ptr<ShowConsole> console;
    if (line.console) {
        console = open_show_console(*line.console, line.rehearse);
        if (!console) {
            return 1;
        }
    }

    if (config.port > 0) {
        open_lights(config.url, config.port);
    }
    if (config.dmx) {
        open_dmx(*config.dmx);
    }

    engine.init(config.width, config.height, config.fullscreen, production_title);
    if (!engine.initialized) {
        const std::string& why = engine.windowSystemProblem;
        std::printf("Start-up stopped: no Vulkan driver or no display is available for a window%s\n",
                    why.empty() ? "" : (" (" + why + ")").c_str());
        return status_no_usable_gpu;
    }

    // A quick tap of Escape, pressed and released between two looks at the
    // keyboard (easily done at a low frame rate), still counts as a press.
    glfwSetInputMode(engine.window, GLFW_STICKY_KEYS, GLFW_TRUE);
    watch_window_system(end_on_lost_display);

    set_music_clock(music_position);
    start_music(music_file);
    if (line.from || line.rehearse || line.loop) {
        seek_music(line.from.value_or(0.0));
    }
    std::optional<Rehearsal> rehearsal;
    if (line.rehearse) {
        listen_for_rehearsal_keys(engine.window);
        rehearsal = Rehearsal{watch_live_tracks(), {.terminal = standard_output_is_terminal()}};
    }

    if (console) {
        publish_console_tracks(*console);
    }
    const FrameExtras extras{line.loop, rehearsal ? &*rehearsal : nullptr, console.get(), config.port > 0};
    while (!glfwWindowShouldClose(engine.window) && !window_lost(engine)) {
        play_one_frame(engine, extras);
    }
    if (console) {
        console->server.stop(); // no stream waits on a frame any more
    }
    if (rehearsal) {
        stop_live_tracks(rehearsal->tracks); // its helper reads no more, before the tracks go with the engine
    }

    // The lights keep their last colours either way, as a rig holds its last look.
    const bool lost = window_lost(engine);
    if (lost) {
        check_display_connection();
        std::printf("The window was closed by another program; the run ends here\n");
        std::fflush(stdout);
    }
    close_dmx();
    stop_music();
    engine.cleanup();
    return lost ? status_window_lost : 0;
}
