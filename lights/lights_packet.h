#pragma once

#include <array>
#include <cstdint>

#include "lights/lights_layout.h"

struct LightColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const LightColour&, const LightColour&) = default;
};

// The colour one light-track value gives its group: below 1.5 a neutral
// white scaled by the value, otherwise a warm tone scaled by value - 2. Each
// channel keeps the low 8 bits of the truncated product; a product that is
// not a number or does not fit a signed 32-bit integer gives 0.
LightColour light_colour(float value);

// The colour of every light, in datagram entry order. Every output of the
// lights (the datagram, DMX, a render's strip) shows these, so a rig and a
// picture never disagree.
using StageColours = std::array<LightColour, lights_layout::entry_count>;
StageColours stage_colours(float front, float back, float left, float right);

// Fills the whole datagram for the four group values. Pure: the bytes depend
// on the four values only.
void build_lights_datagram(float front, float back, float left, float right,
                           uint8_t (&datagram)[lights_layout::datagram_size]);
