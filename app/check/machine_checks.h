#pragma once

#include "app/check/check_report.h"
#include "app/settings/config.h"

#include <cstdint>
#include <optional>

// The machine's part of the pre-show check: the Vulkan device, the display,
// the sound device and the lights' destinations, asked without opening the
// show, playing a sound or sending a datagram.

// What the device check learnt that later checks judge by.
struct DeviceFacts {
    bool found = false;
    uint32_t largestImageSide = 0; // maxImageDimension2D; 0 when no device was found
};

// The device the show would take: its name and Vulkan version. A driver
// whose devices all lack what the show needs ends the check there, with the
// line the show would print and its status, as a start of the show does.
CheckLine check_vulkan_device(DeviceFacts* facts);

// Whether the device makes images of the configured window size.
CheckLine check_window_fits_device(const Config& config, const DeviceFacts& facts);

// The display is there; when full screen is asked for, the primary monitor
// offers a mode of exactly the configured size.
CheckLine check_display(const Config& config);

CheckLine check_sound_device();

// The lights' address and port parsed, no datagram sent.
CheckLine check_lights_destination(const Config& config);

// Only when the settings have a [dmx] table: whether the daemon answers.
std::optional<CheckLine> check_dmx_daemon(const Config& config);
