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
