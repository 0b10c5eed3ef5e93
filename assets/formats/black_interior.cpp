/*
 * Finds a black rectangle around the middle of an RGBA picture, using one line test for both rows
 * and columns. From a single black middle texel, the sides move outwards by one texel in turn
 * until a full pass moves none. Only lines that are black throughout are added, so the rectangle
 * never holds another colour.
 */
#include "assets/formats/black_interior.h"

namespace {

struct RgbaView {
    const uint8_t* rgba;
    uint32_t width;

    bool black(uint32_t x, uint32_t y) const
    {
        const uint8_t* texel = rgba + (uint64_t(y) * width + x) * 4;
        // The OR is zero only when red, green and blue all are.
        return (texel[0] | texel[1] | texel[2]) == 0;
    }
    // `count` texels from (x, y), one step of (stepX, stepY) apart: a row or a column.
    bool line_black(uint32_t x, uint32_t y, uint32_t stepX, uint32_t stepY, uint32_t count) const
    {
        for (uint32_t i = 0; i < count; ++i) {
            if (!black(x + i * stepX, y + i * stepY)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

TexelRect find_black_interior(const uint8_t* rgba, uint32_t width, uint32_t height)
{
    if (rgba == nullptr || width == 0 || height == 0) {
        return {};
    }
    const RgbaView picture{rgba, width};
    const uint32_t middleX = width / 2;
    const uint32_t middleY = height / 2;
    if (!picture.black(middleX, middleY)) {
        return {};
    }
    // Right and bottom are exclusive, so this holds exactly one texel.
    TexelRect rect{middleX, middleY, middleX + 1, middleY + 1};
    // Growing each side in turn keeps the rectangle balanced where the black
    // area has rounded corners.
    for (bool grew = true; grew;) {
        grew = false;
        if (rect.left > 0 && picture.line_black(rect.left - 1, rect.top, 0, 1, rect.bottom - rect.top)) {
            --rect.left;
            grew = true;
        }
        // The exclusive right edge is itself the next column to test, whereas the left side must
        // look at left - 1.
        if (rect.right < width && picture.line_black(rect.right, rect.top, 0, 1, rect.bottom - rect.top)) {
            ++rect.right;
            grew = true;
        }
        if (rect.top > 0 && picture.line_black(rect.left, rect.top - 1, 1, 0, rect.right - rect.left)) {
            --rect.top;
            grew = true;
        }
        if (rect.bottom < height && picture.line_black(rect.left, rect.bottom, 1, 0, rect.right - rect.left)) {
            ++rect.bottom;
            grew = true;
        }
    }
    return rect;
}
