/*
 * Paints one coloured cell for each light over a dark band at the bottom of the picture. The width
 * is divided into equal slots, some left empty as gaps, and each cell is its slot less a margin.
 */
#include "app/render/lights_strip.h"

#include "lights/lights_layout.h"
#include "lights/lights_packet.h"

#include <algorithm>

namespace {

using namespace lights_layout;

// One slot a light, and one empty slot between two groups.
constexpr uint32_t slot_count = entry_count + group_count - 1;
constexpr uint8_t background = 24;

// Nothing is clipped: the cell must lie inside the picture.
void fill(Picture& picture, const StripCell& cell, LightColour colour)
{
    for (uint32_t y = cell.top; y < cell.top + cell.height; ++y) {
        uint8_t* pixel = picture.rgb.data() + (static_cast<size_t>(y) * picture.width + cell.left) * 3;
        for (uint32_t x = 0; x < cell.width; ++x, pixel += 3) {
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
        }
    }
}

} // namespace

uint32_t lights_strip_height(uint32_t pictureHeight)
{
    // Clearing the lowest bit makes the height even: 1080 / 8 = 135 becomes 134.
    return std::max<uint32_t>(8, (pictureHeight / 8) & ~1u);
}

StripCell lights_strip_cell(uint32_t width, uint32_t top, uint32_t stripHeight, size_t entry)
{
    // Adding the group's number skips one slot for each earlier group. The 64-bit type keeps the
    // product with the width from overflowing.
    const uint64_t slot = entry + group_of_entry(entry);
    const auto left = static_cast<uint32_t>(slot * width / slot_count);
    const auto right = static_cast<uint32_t>((slot + 1) * width / slot_count);
    const uint32_t margin = std::max<uint32_t>(1, stripHeight / 8);
    StripCell cell;
    // The limits stop the unsigned width from wrapping in narrow slots: with a margin of 2, a slot
    // 10 wide gives 6 and a slot 1 wide gives 0.
    cell.left = std::min(left + margin, right);
    cell.width = right - cell.left - std::min(margin, right - cell.left);
    cell.top = top + margin;
    cell.height = stripHeight - 2 * margin;
    return cell;
}

void paint_lights_strip(Picture& picture, uint32_t top, const LightValues& values)
{
    const uint32_t stripHeight = picture.height - top;
    // Painted first, so margins and gaps keep the background.
    fill(picture, StripCell{0, top, picture.width, stripHeight}, LightColour{background, background, background});
    const StageColours colours = stage_colours(values.front, values.back, values.left, values.right);
    for (size_t entry = 0; entry < entry_count; ++entry) {
        fill(picture, lights_strip_cell(picture.width, top, stripHeight, entry), colours[entry]);
    }
}
