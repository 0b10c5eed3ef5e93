#pragma once

#include <cstdint>
#include <vector>

// A picture the render makes: rows from the top, three bytes (R, G, B) a
// pixel, sRGB-encoded as a screen shows it.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};
