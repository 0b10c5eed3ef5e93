/*
 * Prints the status line at a limited pace although it may be called every frame. Calls that come
 * too early only add to the frame count, which the next printed line turns into a rate. The
 * caller's RehearsalStatus carries the count and the time of the last line.
 */
#include "app/rehearsal/rehearsal_status.h"

#include "sync/track_evaluation.h"

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds terminal_interval{250};
constexpr std::chrono::milliseconds log_interval{1000};

// Both DMX texts are nine characters long, so one fully covers the other on a rewritten line.
const char* dmx_text(DmxState dmx)
{
    switch (dmx) {
    case DmxState::unused:
        return "";
    case DmxState::connected:
        return "  DMX on ";
    case DmxState::off:
        return "  DMX off";
    }
    return "";
}

} // namespace

void show_rehearsal_status(RehearsalStatus& status, double productionSeconds, const LightValues& lights, bool paused,
                           DmxState dmx)
{
    ++status.framesSinceShown;
    const Clock::time_point now = Clock::now();
    const bool terminal = status.terminal;
    const auto elapsed = now - status.lastShown;
    if (elapsed < (terminal ? terminal_interval : log_interval)) {
        return;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // 15 frames in 0.25 s give 60 fps. The first line has no earlier one to measure from and shows
    // 0.
    const double fps = status.lastShown == Clock::time_point{} ? 0.0 : status.framesSinceShown / seconds;
    std::printf("%s%8.2f s  row %7.1f  front %5.2f  back %5.2f  left %5.2f  right %5.2f  %5.1f fps%s%s%s",
                terminal ? "\r" : "", productionSeconds, productionSeconds * rows_per_second, lights.front, lights.back,
                lights.left, lights.right, fps, dmx_text(dmx), paused ? "  paused" : "        ", terminal ? "" : "\n");
    // On a terminal the line ends without a newline, so it needs a flush to appear.
    std::fflush(stdout);
    status.lastShown = now;
    status.framesSinceShown = 0;
}
