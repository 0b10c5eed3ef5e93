// libFuzzer target: arbitrary bytes as texture-gen's --font file, through the
// font checks and stb_truetype's reading and drawing of the title's letters.
#include "tests/fuzz/fuzz_check.h"
#include "tools/texture-gen/textures.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small squares draw quickly; the reading is the same at any size.
    constexpr int square = 24;
    const std::string font(reinterpret_cast<const char*>(data), size);
    for (const char letter : std::string("ZARMUN")) {
        const Image glyph = paint_glyph(font, letter, square);
        if (glyph.width == 0) {
            return 0; // refused, as texture-gen refuses the font
        }
        require(glyph.width == square && glyph.height == square, "a glyph fills its square");
        require(glyph.pixels.size() == size_t(square) * square * 4, "a glyph's pixels match its size");
    }
    return 0;
}
