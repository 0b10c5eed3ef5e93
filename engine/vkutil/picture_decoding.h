#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vkutil {

// Every Vulkan device takes 2D images of at least this many pixels a side
// (maxImageDimension2D's least allowed value): a picture within it can be
// decoded before the device is known.
constexpr uint32_t side_every_device_takes = 4096;

struct FreePixels {
    void operator()(uint8_t* pixels) const { std::free(pixels); }
};
using PixelBuffer = std::unique_ptr<uint8_t, FreePixels>;

// A JPEG or PNG file decoded to RGBA8 (rows from the top, no padding), on
// whichever thread asked.
struct DecodedPicture {
    bool headerRead = false; // false: missing, unreadable or not a JPEG or PNG
    int width = 0;
    int height = 0;
    // A side is larger than the decode allowed: nothing was decoded, and the
    // size is to be judged against the device's own limit.
    bool deferred = false;
    PixelBuffer pixels; // null when deferred or the data is damaged
};

// Reads the header first, so that a picture larger than `largestSide` is not
// decoded into what may be gigabytes.
DecodedPicture decode_picture(const char* file, uint32_t largestSide);

} // namespace vkutil
