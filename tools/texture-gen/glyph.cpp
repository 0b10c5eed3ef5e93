#include "tools/texture-gen/colour.h"
#include "tools/texture-gen/textures.h"
#include "tools/texture-gen/truetype_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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
std::vector<float> with_outline(const std::vector<float>& glyph, int size, float radius)
{
    std::vector<float> grown(glyph.size(), 0.0f);
    int reach = static_cast<int>(std::ceil(radius + 0.5f));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float best = 0.0f;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= size || sy >= size)
                        continue;
                    float brush = std::clamp(radius + 0.5f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
                    best = std::max(best, glyph[static_cast<size_t>(sy) * size + sx] * brush);
                }
            grown[static_cast<size_t>(y) * size + x] = best;
        }
    return grown;
}

} // namespace

Image paint_glyph(const std::string& font_bytes, char letter, int size)
{
    const TrueTypeFont font(font_bytes);
    const std::optional<FontLetter> capital = font.letter('H');
    const std::optional<FontLetter> drawn = font.letter(letter);
    if (!capital || !drawn)
        return {};

    // One scale for every letter, fixed by the capital H, so the title's
    // letters share a cap height whatever the one being drawn.
    float scale = kCapHeightShare * static_cast<float>(size) / static_cast<float>(capital->box.y1 - capital->box.y0);
    const GlyphBox& box = drawn->box;
    float width = static_cast<float>(box.x1 - box.x0) * scale;
    if (width > kMaxWidthShare * static_cast<float>(size)) {
        scale *= kMaxWidthShare * static_cast<float>(size) / width;
        width = kMaxWidthShare * static_cast<float>(size);
    }
    float height = static_cast<float>(box.y1 - box.y0) * scale;
    // A letter far taller than the capital H is no title letter.
    if (height > static_cast<float>(size))
        return {};

    // Place the glyph's box in the middle of the square, to a sub-pixel: the
    // rasteriser's shift takes the fractions, whole pixels go to the origin.
    float left = 0.5f * (static_cast<float>(size) - width);
    float top = 0.5f * (static_cast<float>(size) - height);
    float pen_x = left - static_cast<float>(box.x0) * scale;
    float pen_y = top + static_cast<float>(box.y1) * scale;
    float shift_x = pen_x - std::floor(pen_x);
    float shift_y = pen_y - std::floor(pen_y);
    const GlyphBox pixels = font.bitmap_box(*drawn, scale, shift_x, shift_y);
    int bitmap_width = pixels.x1 - pixels.x0;
    int bitmap_height = pixels.y1 - pixels.y0;
    std::vector<unsigned char> coverage(static_cast<size_t>(bitmap_width) * bitmap_height, 0);
    font.draw(*drawn, scale, shift_x, shift_y, coverage.data(), bitmap_width, bitmap_height);
    int origin_x = pixels.x0 + static_cast<int>(std::floor(pen_x));
    int origin_y = pixels.y0 + static_cast<int>(std::floor(pen_y));

    std::vector<float> glyph(static_cast<size_t>(size) * size, 0.0f);
    for (int gy = 0; gy < bitmap_height; ++gy)
        for (int gx = 0; gx < bitmap_width; ++gx) {
            int x = origin_x + gx, y = origin_y + gy;
            if (x >= 0 && y >= 0 && x < size && y < size)
                glyph[static_cast<size_t>(y) * size + x] =
                    coverage[static_cast<size_t>(gy) * bitmap_width + gx] / 255.0f;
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

Image paint_black()
{
    Image image = Image::blank(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.set(x, y, 0, 0, 0, 255);
    return image;
}
