#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// What the test sees of the production's window on the X display (DISPLAY):
// windows being created, every change of the production window's title, its
// close request, and the screen's pixels.
class XDisplayWatch {
public:
    struct TitleChange {
        std::chrono::steady_clock::time_point seen;
        std::string title; // the title as read when the change was seen
    };
    struct Pixel {
        int r = 0, g = 0, b = 0;
    };

    // Starts watching the root window for new windows.
    XDisplayWatch();
    ~XDisplayWatch();
    XDisplayWatch(const XDisplayWatch&) = delete;
    XDisplayWatch& operator=(const XDisplayWatch&) = delete;

    bool connected() const { return display_ != nullptr; }

    // Handles the events that arrive within `duration`.
    void pump(std::chrono::milliseconds duration);
    // Handles every event the server has sent up to now, so that a count
    // taken next includes all that happened before it.
    void catch_up();
    // Pumps until `ready()` holds or the time is up; returns ready().
    template <typename Ready>
    bool pump_until(Ready ready, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready() && std::chrono::steady_clock::now() < deadline) {
            pump(std::chrono::milliseconds(10));
        }
        return ready();
    }

    int windows_created() const { return windowsCreated_; }
    // The production's window: a top-level window whose title starts "Zar Mun".
    unsigned long production_window() const { return productionWindow_; }
    bool production_window_destroyed() const { return productionWindowDestroyed_; }
    // Every change of its title seen so far (the count includes changes whose
    // text had already been replaced when it was read).
    const std::vector<TitleChange>& title_changes() const { return titleChanges_; }

    // What a window manager sends when the user clicks the close button.
    void send_close_request();
    // The mean colour of a square of pixels centred on a point of the window.
    Pixel window_pixel(int x, int y, int radius = 1);

private:
    void handle_event(void* event);
    void handle_queued_events();
    void watch_window(unsigned long window);
    std::string read_title(unsigned long window);

    struct _XDisplay* display_ = nullptr;
    unsigned long root_ = 0;
    unsigned long netWmName_ = 0;
    unsigned long utf8String_ = 0;
    std::vector<unsigned long> watched_;
    int windowsCreated_ = 0;
    unsigned long productionWindow_ = 0;
    bool productionWindowDestroyed_ = false;
    std::vector<TitleChange> titleChanges_;
};

// Runs xdotool with `arguments` (as a shell would split them) on the display;
// true when it succeeded.
bool xdotool(const std::string& arguments);
