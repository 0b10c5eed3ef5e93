#pragma once

#include "lights/dmx_output.h"
#include "sync/frame_values.h"

#include <chrono>

// The rehearsal's status line: production time, track row, the four light
// values, the frame rate and, when DMX is on, whether the daemon takes it. On a terminal one line is rewritten in place a
// few times a second; into a file or a pipe a line is written every second.
struct RehearsalStatus {
    bool terminal = false; // standard output, asked once when the rehearsal starts
    std::chrono::steady_clock::time_point lastShown{};
    int framesSinceShown = 0;
};

void show_rehearsal_status(RehearsalStatus& status, double productionSeconds, const LightValues& lights, bool paused,
                           DmxState dmx);
