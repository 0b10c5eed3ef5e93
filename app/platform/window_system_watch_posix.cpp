#include "app/platform/window_system_watch.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

// On these systems the window is an X11 window.

namespace {

volatile std::sig_atomic_t window_gone = 0;
void (*display_lost_callback)() = nullptr;

// Errors arrive some requests after the one that caused them, so they cannot
// be answered where they happen: a destroyed window is noted for the main
// loop; anything else is reported once per kind and otherwise left alone.
int note_x_error(Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        window_gone = 1;
        return 0;
    }
    static unsigned char reported[256] = {};
    if (!reported[error->error_code]) {
        reported[error->error_code] = 1;
        std::printf("Window system error %d (request %d) ignored\n", error->error_code, error->request_code);
        std::fflush(stdout);
    }
    return 0;
}

int end_on_lost_display(Display*)
{
    if (display_lost_callback != nullptr) {
        display_lost_callback();
    }
    std::exit(EXIT_FAILURE); // the callback should not return; Xlib would exit anyway
}

} // namespace

void watch_window_system(void (*on_display_lost)())
{
    display_lost_callback = on_display_lost;
    XSetErrorHandler(note_x_error);
    XSetIOErrorHandler(end_on_lost_display);
    // A write to a display server that has gone (a frame presented, say)
    // would end the process with SIGPIPE before the library could report
    // the lost connection; ignored, the write fails and the loss is said.
    std::signal(SIGPIPE, SIG_IGN);
}

bool window_destroyed_from_outside()
{
    return window_gone != 0;
}

void check_display_connection()
{
    if (Display* display = glfwGetX11Display()) {
        XSync(display, False);
    }
}
