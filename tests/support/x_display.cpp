/*
 * Observes an X display as a separate client: it finds the production's window by its title, logs
 * the title's changes, reads pixels and asks the window to close. Events go from the connection's
 * queue through handle_queued_events to handle_event. No thread does this in the background, so
 * the recorded state moves on only when pump or catch_up is called. The first window with a
 * matching title is kept, and the pixel and close calls act on it.
 */
#include "tests/support/x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <thread>

namespace {

// Compared with the start of a title only, so the bare title and one with a time after it both
// match.
constexpr const char* production_title_prefix = "Zar Mun";

// Windows may vanish between an event and our request about them: ignore
// the errors that causes instead of Xlib's default of ending the process.
int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

XDisplayWatch::XDisplayWatch()
{
    // The server resets when its last client leaves (the previous test's
    // program and watcher) and refuses connections for a moment meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    display_ = XOpenDisplay(nullptr);
    while (display_ == nullptr && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display_ = XOpenDisplay(nullptr);
    }
    if (display_ == nullptr) {
        return;
    }
    XSetErrorHandler(ignore_x_error);
    root_ = DefaultRootWindow(display_);
    netWmName_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8String_ = XInternAtom(display_, "UTF8_STRING", False);
    // On the root window this reports the creation and destruction of its direct children, the
    // top-level windows.
    XSelectInput(display_, root_, SubstructureNotifyMask);
    // Waits until the server has taken in the selection, so that a window created after the
    // constructor returns is reported.
    XSync(display_, False);
}

XDisplayWatch::~XDisplayWatch()
{
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void XDisplayWatch::handle_queued_events()
{
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle_event(&event);
    }
}

void XDisplayWatch::catch_up()
{
    // After this round trip, events the server produced earlier are in the queue; False keeps them
    // there instead of discarding them.
    XSync(display_, False);
    handle_queued_events();
}

void XDisplayWatch::pump(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    do {
        handle_queued_events();
        pollfd waiting{ConnectionNumber(display_), POLLIN, 0};
        // Sleeps at most 5 ms, so the deadline is checked often even when nothing arrives. The
        // loop handles events once even for a duration of zero.
        poll(&waiting, 1, 5);
    } while (std::chrono::steady_clock::now() < deadline);
}

void XDisplayWatch::watch_window(unsigned long window)
{
    if (std::find(watched_.begin(), watched_.end(), window) != watched_.end()) {
        return;
    }
    watched_.push_back(window);
    // Needed for PropertyNotify: the selection on the root does not report title changes of its
    // children.
    XSelectInput(display_, window, PropertyChangeMask | StructureNotifyMask);
    // With the selection in force before the title is read, a change cannot slip between the two:
    // it is either read below or reported as an event.
    XSync(display_, False);
    // The title may have been set before we listened.
    if (productionWindow_ == 0 && read_title(window).rfind(production_title_prefix, 0) == 0) {
        // Picks the window without logging a title change; titleChanges_ grows only from events.
        productionWindow_ = window;
    }
}

void XDisplayWatch::handle_event(void* rawEvent)
{
    const XEvent& event = *static_cast<XEvent*>(rawEvent);
    switch (event.type) {
    case CreateNotify:
        if (event.xcreatewindow.parent == root_) {
            ++windowsCreated_;
            watch_window(event.xcreatewindow.window);
        }
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == productionWindow_) {
            // The selections on the root and on the window can both report the same destruction,
            // so this is a flag and not a count.
            productionWindowDestroyed_ = true;
        }
        break;
    case PropertyNotify:
        if (event.xproperty.atom == netWmName_ && event.xproperty.state == PropertyNewValue) {
            // The event does not carry the title, so this reads the current one: two quick changes
            // may both be logged with the later text.
            const std::string title = read_title(event.xproperty.window);
            if (productionWindow_ == 0 && title.rfind(production_title_prefix, 0) == 0) {
                productionWindow_ = event.xproperty.window;
            }
            if (event.xproperty.window == productionWindow_) {
                titleChanges_.push_back({std::chrono::steady_clock::now(), title});
            }
        }
        break;
    default:
        break;
    }
}

std::string XDisplayWatch::read_title(unsigned long window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts units of four bytes, so at most 4096 bytes are read. A property of another
    // type than UTF8_STRING yields no items and so an empty title.
    if (XGetWindowProperty(display_, window, netWmName_, 0, 1024, False, utf8String_, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

void XDisplayWatch::send_close_request()
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = productionWindow_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The message a window manager sends when the user closes a window; the program decides for
    // itself how to act on it.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, productionWindow_, False, NoEventMask, &event);
    XSync(display_, False);
}

XDisplayWatch::Pixel XDisplayWatch::window_pixel(int x, int y, int radius)
{
    // Window coordinates to screen coordinates: the screen is what was shown.
    int screenX = 0;
    int screenY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, productionWindow_, root_, x, y, &screenX, &screenY, &child);

    const int size = 2 * radius + 1;
    // Reads from the root window, so anything lying over the production's window is read too. A
    // radius of 1 takes 3 x 3 pixels.
    XImage* image = XGetImage(display_, root_, screenX - radius, screenY - radius, size, size, AllPlanes, ZPixmap);
    Pixel mean;
    if (image == nullptr) {
        // No real colour has negative parts, so a failed read stays distinguishable from black.
        return {-1, -1, -1};
    }
    for (int dy = 0; dy < size; ++dy) {
        for (int dx = 0; dx < size; ++dx) {
            const unsigned long value = XGetPixel(image, dx, dy);
            // The shifts fit eight bits a channel with red on top: 0xC86432 adds 200, 100 and 50.
            mean.r += static_cast<int>((value & image->red_mask) >> 16);
            mean.g += static_cast<int>((value & image->green_mask) >> 8);
            mean.b += static_cast<int>(value & image->blue_mask);
        }
    }
    XDestroyImage(image);
    const int count = size * size;
    return {mean.r / count, mean.g / count, mean.b / count};
}

bool xdotool(const std::string& arguments)
{
    // Goes through the shell, which splits the arguments; a missing xdotool gives false just as a
    // failed command does.
    return std::system(("xdotool " + arguments).c_str()) == 0;
}
