/*
 * Splits the window into an interior rectangle, whose filtered reads stay inside the picture's
 * black texels, and the bands around it. inner_span works out one axis at a time, and
 * split_post_process crosses the two spans to get the interior. When either span is empty, a
 * single ring covers the whole window.
 */
#include "scene/post_process_regions.h"

#include <algorithm>
#include <cmath>

namespace {

struct PixelSpan {
    uint32_t first = 0;
    uint32_t end = 0; // one past the last
};

// Window pixels along one axis whose filtered read stays a texel inside
// texels begin..end-1 of the picture.
PixelSpan inner_span(uint32_t windowSize, uint32_t pictureSize, uint32_t begin, uint32_t end)
{
    // With a 1920 pixel window, a 960 texel picture and black texels 100 to 799, the scale is 2
    // and the span is 202 to 1597. Pixel 202 is centred on texel coordinate 101.25, so linear
    // filtering blends texels 100 and 101, both black.
    const double scale = double(windowSize) / double(pictureSize);
    const double first = std::ceil((double(begin) + 1.0) * scale);
    const double last = std::floor((double(end) - 1.0) * scale);
    PixelSpan span;
    span.first = uint32_t(std::clamp(first, 0.0, double(windowSize)));
    span.end = uint32_t(std::clamp(last, 0.0, double(windowSize)));
    return span;
}

VkRect2D rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return VkRect2D{{int32_t(x), int32_t(y)}, {width, height}};
}

} // namespace

PostProcessRegions split_post_process(VkExtent2D window, VkExtent2D picture, TexelRect blackInterior)
{
    PixelSpan x;
    PixelSpan y;
    if (!blackInterior.empty() && picture.width > 0 && picture.height > 0) {
        x = inner_span(window.width, picture.width, blackInterior.left, blackInterior.right);
        y = inner_span(window.height, picture.height, blackInterior.top, blackInterior.bottom);
    }
    PostProcessRegions regions;
    // Spans left at 0..0 for want of a black area end here too, as does a black area two texels
    // wide, whose inset edges meet.
    if (x.first >= x.end || y.first >= y.end) {
        regions.rings[regions.ringCount++] = rect(0, 0, window.width, window.height);
        return regions;
    }
    regions.interior = rect(x.first, y.first, x.end - x.first, y.end - y.first);
    // Top and bottom take the full width, left and right only the interior's rows, so no corner is
    // drawn twice.
    const VkRect2D bands[4] = {
        rect(0, 0, window.width, y.first),
        rect(0, y.end, window.width, window.height - y.end),
        rect(0, y.first, x.first, y.end - y.first),
        rect(x.end, y.first, window.width - x.end, y.end - y.first),
    };
    for (const VkRect2D& band : bands) {
        if (band.extent.width > 0 && band.extent.height > 0) {
            regions.rings[regions.ringCount++] = band;
        }
    }
    return regions;
}
