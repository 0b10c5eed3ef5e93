#pragma once

#include "sync/frame_values.h"
#include "app/render/picture.h"

#include <cstddef>
#include <cstdint>

// The band a render may add below its picture: the 24 stage lights' colours,
// by the same rule the lights datagram uses, left to right in datagram order
// (front, back, left, right), a gap between groups.

// An even number of rows, so a video's height stays even.
uint32_t lights_strip_height(uint32_t pictureHeight);

struct StripCell {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Where the light of datagram entry `entry` is painted in a strip of that
// width and height whose first row is `top`.
StripCell lights_strip_cell(uint32_t width, uint32_t top, uint32_t stripHeight, size_t entry);

// Paints the strip over the picture's rows from `top` to its last row.
void paint_lights_strip(Picture& picture, uint32_t top, const LightValues& values);
