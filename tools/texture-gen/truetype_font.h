#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A TrueType font file read for drawing letters with stb_truetype. That
// library trusts every offset and count in the file, so nothing of it is
// handed over before what it would read has been checked to lie inside the
// file and hold together: the table directory and the tables it reads, the
// character map, and each letter's outline. A font that fails a check is
// refused, never read past its end.

// A box in font units (y up), or in pixels (y down) for a bitmap.
struct GlyphBox {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// A letter whose outline has been checked; only such letters are drawn.
struct FontLetter {
    int glyph = 0;
    GlyphBox box; // the outline's box in font units
};

class TrueTypeFont {
public:
    // Keeps a reference to `bytes`, which must outlive the font.
    explicit TrueTypeFont(const std::string& bytes);
    ~TrueTypeFont();
    TrueTypeFont(const TrueTypeFont&) = delete;
    TrueTypeFont& operator=(const TrueTypeFont&) = delete;

    // The letter's outline, when the file is a TrueType font with outlines
    // (not a collection, not a CFF font) whose tables hold together, and
    // the letter's outline is a simple one (not built from other glyphs) of
    // at least one contour, every point inside its box.
    std::optional<FontLetter> letter(char character) const;

    // The pixels the letter touches at that scale and sub-pixel shift.
    GlyphBox bitmap_box(const FontLetter& letter, float scale, float shift_x, float shift_y) const;

    // Antialiased coverage of the letter in a width x height bitmap whose
    // top-left is the bitmap box's.
    void draw(const FontLetter& letter, float scale, float shift_x, float shift_y, unsigned char* coverage, int width,
              int height) const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};
