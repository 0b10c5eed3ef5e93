#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "lights/lights_layout.h"
#include "lights/lights_packet.h"

// What a receiver reads from one lights datagram: the colour of each group.
struct LightsReading {
    std::array<LightColour, lights_layout::group_count> groups{};
};

// Checks a received datagram against the lights protocol (size, header,
// entry markers, ids in protocol order, one colour per group). Returns an
// empty text and fills `reading` when it is sound, otherwise one line saying
// what is wrong.
std::string check_lights_datagram(const uint8_t* data, size_t size, LightsReading* reading);

// "front R G B back R G B left R G B right R G B"
std::string format_lights_reading(const LightsReading& reading);
