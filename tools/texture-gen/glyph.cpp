#include "tools/texture-gen/colour.h"
#include "tools/texture-gen/textures.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Share of the square the tallest capital fills; the widest (M) stays well
// inside too, because neighbouring letter squares overlap on screen.
constexpr float kCapHeightShare = 0.6f;
constexpr float kMaxWidthShare = 0.76f;
// A thin dark outline keeps the pale letters readable over the planet's
// pale zones.
constexpr float kOutlineShare = 0.022f;
constexpr Colour kOutlineColour{0.07f, 0.05f, 0.04f};

// Coverage of the glyph grown by `radius` pixels (a grey-scale dilation
// with an antialiased round brush).
std::vector<float> with_outline(const std::vector<float>& glyph, int size, float radius) {
    std::vector<float> grown(glyph.size(), 0.0f);
    int reach = static_cast<int>(std::ceil(radius + 0.5f));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float best = 0.0f;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= size || sy >= size) continue;
                    float brush = std::clamp(radius + 0.5f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
                    best = std::max(best, glyph[static_cast<size_t>(sy) * size + sx] * brush);
                }
            grown[static_cast<size_t>(y) * size + x] = best;
        }
    return grown;
}

uint32_t big_endian(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// stb_truetype trusts the file: every table the directory names must lie
// inside it, or a truncated font would be read past its end.
bool tables_inside_file(const std::string& font) {
    constexpr size_t kDirectoryStart = 12, kRecordSize = 16;
    if (font.size() < kDirectoryStart) return false;
    size_t tables = big_endian(font, 4, 2);
    if (kDirectoryStart + tables * kRecordSize > font.size()) return false;
    for (size_t i = 0; i < tables; ++i) {
        size_t record = kDirectoryStart + i * kRecordSize;
        uint64_t offset = big_endian(font, record + 8, 4);
        uint64_t length = big_endian(font, record + 12, 4);
        if (offset + length > font.size()) return false;
    }
    return true;
}

} // namespace

Image paint_glyph(const std::string& font, char letter, int size) {
    stbtt_fontinfo info;
    const auto* data = reinterpret_cast<const unsigned char*>(font.data());
    if (!tables_inside_file(font) || stbtt_GetFontOffsetForIndex(data, 0) != 0 || !stbtt_InitFont(&info, data, 0))
        return {};

    // One scale for every letter, fixed by the capital H, so the title's
    // letters share a cap height whatever the one being drawn.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1) || y1 <= y0) return {};
    float scale = kCapHeightShare * static_cast<float>(size) / static_cast<float>(y1 - y0);
    if (!stbtt_GetCodepointBox(&info, letter, &x0, &y0, &x1, &y1) || x1 <= x0 || y1 <= y0) return {};
    float width = static_cast<float>(x1 - x0) * scale;
    if (width > kMaxWidthShare * static_cast<float>(size)) {
        scale *= kMaxWidthShare * static_cast<float>(size) / width;
        width = kMaxWidthShare * static_cast<float>(size);
    }
    float height = static_cast<float>(y1 - y0) * scale;

    // Place the glyph's box in the middle of the square, to a sub-pixel: the
    // rasteriser's shift takes the fractions, whole pixels go to the origin.
    float left = 0.5f * (static_cast<float>(size) - width);
    float top = 0.5f * (static_cast<float>(size) - height);
    float pen_x = left - static_cast<float>(x0) * scale;
    float pen_y = top + static_cast<float>(y1) * scale;
    float shift_x = pen_x - std::floor(pen_x);
    float shift_y = pen_y - std::floor(pen_y);
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&info, letter, scale, scale, shift_x, shift_y, &bx0, &by0, &bx1, &by1);
    int bitmap_width = bx1 - bx0;
    int bitmap_height = by1 - by0;
    std::vector<unsigned char> coverage(static_cast<size_t>(bitmap_width) * bitmap_height, 0);
    stbtt_MakeCodepointBitmapSubpixel(&info, coverage.data(), bitmap_width, bitmap_height, bitmap_width, scale,
                                      scale, shift_x, shift_y, letter);
    int origin_x = bx0 + static_cast<int>(std::floor(pen_x));
    int origin_y = by0 + static_cast<int>(std::floor(pen_y));

    std::vector<float> glyph(static_cast<size_t>(size) * size, 0.0f);
    for (int gy = 0; gy < bitmap_height; ++gy)
        for (int gx = 0; gx < bitmap_width; ++gx) {
            int x = origin_x + gx, y = origin_y + gy;
            if (x >= 0 && y >= 0 && x < size && y < size)
                glyph[static_cast<size_t>(y) * size + x] = coverage[static_cast<size_t>(gy) * bitmap_width + gx] / 255.0f;
        }
    std::vector<float> outlined = with_outline(glyph, size, kOutlineShare * static_cast<float>(size));

    Image image = Image::blank(size, size);
    for (int y = 0; y < size; ++y) {
        // Pale, a touch warmer at the foot.
        Colour pale = mix(Colour{1.0f, 0.99f, 0.96f}, Colour{0.96f, 0.9f, 0.8f}, static_cast<float>(y) / size);
        for (int x = 0; x < size; ++x) {
            size_t i = static_cast<size_t>(y) * size + x;
            Colour colour = mix(kOutlineColour, pale, glyph[i]);
            image.set(x, y, to_byte(colour.r), to_byte(colour.g), to_byte(colour.b), to_byte(outlined[i]));
        }
    }
    return image;
}

Image paint_black() {
    Image image = Image::blank(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image.set(x, y, 0, 0, 0, 255);
    return image;
}
