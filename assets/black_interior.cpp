/*
 * Finds a black rectangle around the middle of an RGBA picture. The search starts from one black
 * texel and passes over the four sides until a whole pass moves none of them. Each side is tested
 * over the rectangle's current extent, so the rectangle is entirely black after every step.
 */
#include "assets/black_interior.h"

namespace {

struct RgbaView {
    const uint8_t* rgba;
    uint32_t width;

    bool black(uint32_t x, uint32_t y) const
    {
        // Widened to 64 bits before multiplying, so the offset of a large picture does not wrap.
        const uint8_t* texel = rgba + (uint64_t(y) * width + x) * 4;
        return (texel[0] | texel[1] | texel[2]) == 0;
    }
    bool row_black(uint32_t y, uint32_t left, uint32_t right) const
    {
        for (uint32_t x = left; x < right; ++x) {
            if (!black(x, y)) {
                return false;
            }
        }
        return true;
    }
    bool column_black(uint32_t x, uint32_t top, uint32_t bottom) const
    {
        for (uint32_t y = top; y < bottom; ++y) {
            if (!black(x, y)) {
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
    // For an even size this is the texel just past the centre: width 4 gives column 2.
    const uint32_t middleX = width / 2;
    const uint32_t middleY = height / 2;
    if (!picture.black(middleX, middleY)) {
        return {};
    }
    TexelRect rect{middleX, middleY, middleX + 1, middleY + 1};
    // Growing each side in turn keeps the rectangle balanced where the black
    // area has rounded corners.
    for (bool grew = true; grew;) {
        grew = false;
        if (rect.left > 0 && picture.column_black(rect.left - 1, rect.top, rect.bottom)) {
            --rect.left;
            grew = true;
        }
        if (rect.right < width && picture.column_black(rect.right, rect.top, rect.bottom)) {
            ++rect.right;
            grew = true;
        }
        // The row spans the columns just added, so the new corner texels are tested too.
        if (rect.top > 0 && picture.row_black(rect.top - 1, rect.left, rect.right)) {
            --rect.top;
            grew = true;
        }
        if (rect.bottom < height && picture.row_black(rect.bottom, rect.left, rect.right)) {
            ++rect.bottom;
            grew = true;
        }
    }
    return rect;
}
