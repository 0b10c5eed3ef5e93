#include "app/rehearsal/rehearsal_keys.h"

#include "app/music/music_player.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace {

constexpr double short_seek_seconds = 5.0;
constexpr double long_seek_seconds = 30.0;

// Pressed since the last apply: the events arrive inside glfwPollEvents and
// are carried out once per frame, in the order a user would expect.
struct PendingKeys {
    bool togglePause = false;
    bool fromStart = false; // Home: later seeks count from 0
    double seekSeconds = 0.0;
};

PendingKeys pending;

double seek_for_key(int key)
{
    switch (key) {
    case GLFW_KEY_LEFT:
        return -short_seek_seconds;
    case GLFW_KEY_RIGHT:
        return short_seek_seconds;
    case GLFW_KEY_PAGE_DOWN:
        return -long_seek_seconds;
    case GLFW_KEY_PAGE_UP:
        return long_seek_seconds;
    default:
        return 0.0;
    }
}

// Held seek keys repeat, as in any player; Space and Home act once a press.
void note_key(GLFWwindow*, int key, int, int action, int)
{
    if (action == GLFW_RELEASE) {
        return;
    }
    if (action == GLFW_PRESS && key == GLFW_KEY_SPACE) {
        pending.togglePause = !pending.togglePause;
    } else if (action == GLFW_PRESS && key == GLFW_KEY_HOME) {
        pending.fromStart = true;
        pending.seekSeconds = 0.0;
    } else {
        pending.seekSeconds += seek_for_key(key);
    }
}

} // namespace

void listen_for_rehearsal_keys(GLFWwindow* window)
{
    glfwSetKeyCallback(window, note_key);
}

void apply_rehearsal_keys(double end_seconds)
{
    if (pending.fromStart || pending.seekSeconds != 0.0) {
        const double from = pending.fromStart ? 0.0 : music_position();
        seek_within(from + pending.seekSeconds, end_seconds);
    }
    if (pending.togglePause) {
        pause_music(!music_paused());
    }
    pending = PendingKeys{};
}

void seek_within(double seconds, double end_seconds)
{
    seek_music(std::clamp(seconds, 0.0, end_seconds));
}
