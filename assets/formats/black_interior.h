#pragma once
#include "engine/texel_rect.h"

#include <cstdint>

// The black centre of a picture (RGB all zero; alpha is not looked at): a
// rectangle around the middle texel grown side by side, one row or column at
// a time, while the new row or column is all black. Empty when the middle
// texel is not black. Where the picture frames the scene, nothing of it shows
// inside this rectangle, so the scene there needs no composing.
TexelRect find_black_interior(const uint8_t* rgba, uint32_t width, uint32_t height);
