#pragma once
#include <cstdint>

// A rectangle of texels: columns left..right-1, rows top..bottom-1. Empty
// when it holds none.
struct TexelRect {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
};

// The black centre of a picture (RGB all zero; alpha is not looked at): a
// rectangle around the middle texel grown side by side, one row or column at
// a time, while the new row or column is all black. Empty when the middle
// texel is not black. Where the picture frames the scene, nothing of it shows
// inside this rectangle, so the scene there needs no composing.
TexelRect find_black_interior(const uint8_t* rgba, uint32_t width, uint32_t height);
