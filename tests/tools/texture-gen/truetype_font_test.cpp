// A font damaged where stb_truetype would trust it is refused (no letter
// drawn, so texture-gen says so in one line) instead of being read past its
// tables; the intact font draws every title letter.
#include "tools/texture-gen/textures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

// The fuzzers' seed font: glyphs .notdef, H, Z, A, R, M, U, N in that order,
// long glyph offsets, one format 4 character map.
std::string seed_font()
{
    std::ifstream file(FONT_SEED, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

uint32_t read_number(const std::string& font, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | static_cast<unsigned char>(font.at(at + i));
    }
    return value;
}

void write_number(std::string& font, size_t at, int count, uint32_t value)
{
    for (int i = count - 1; i >= 0; --i, value >>= 8) {
        font.at(at + i) = static_cast<char>(value & 0xFF);
    }
}

size_t table(const std::string& font, const char* name)
{
    for (size_t record = 12; record < 12 + 16 * read_number(font, 4, 2); record += 16) {
        if (font.compare(record, 4, name) == 0) {
            return read_number(font, record + 8, 4);
        }
    }
    throw std::runtime_error(std::string("the seed font has no ") + name);
}

constexpr int glyph_z = 2;
constexpr int glyph_a = 3;

size_t glyph(const std::string& font, int index)
{
    return table(font, "glyf") + read_number(font, table(font, "loca") + 4 * index, 4);
}

struct Damage {
    const char* name;
    char refused; // the letter no longer drawn
    std::function<void(std::string&)> apply;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

const Damage damages[] = {
    {"cut_inside_its_tables", 'Z', [](std::string& font) { font.resize(font.size() - 40); }},
    {"a_collection", 'Z', [](std::string& font) { font.replace(0, 4, "ttcf"); }},
    {"more_glyphs_than_offsets", 'Z', [](std::string& font) { write_number(font, table(font, "maxp") + 4, 2, 9000); }},
    {"unknown_offset_format", 'Z', [](std::string& font) { write_number(font, table(font, "head") + 50, 2, 2); }},
    {"character_map_search_fields_inconsistent", 'Z',
     [](std::string& font) { write_number(font, table(font, "cmap") + 12 + 8, 2, 0xFFFE); }},
    {"character_map_past_its_table", 'Z',
     [](std::string& font) { write_number(font, table(font, "cmap") + 8, 4, 0x10000); }},
    {"glyph_end_past_the_glyph_table", 'Z',
     [](std::string& font) { write_number(font, table(font, "loca") + 4 * (glyph_z + 1), 4, 0x7FFFFFF0); }},
    {"built_from_other_glyphs", 'Z', [](std::string& font) { write_number(font, glyph(font, glyph_z), 2, 0xFFFF); }},
    {"point_outside_its_box", 'Z', [](std::string& font) { write_number(font, glyph(font, glyph_z) + 6, 2, 400); }},
    {"contour_ends_out_of_order", 'A', [](std::string& font) { write_number(font, glyph(font, glyph_a) + 12, 2, 3); }},
    {"lone_point_off_the_curve_last", 'A',
     [](std::string& font) {
         // A's contours end at points 7 and 10: end the first at 9, and take
         // the last point off the curve.
         const size_t outline = glyph(font, glyph_a);
         write_number(font, outline + 10, 2, 9);
         font.at(outline + 10 + 2 * 2 + 2 + 10) = 0;
     }},
};

class DamagedFont : public testing::TestWithParam<Damage> {};

TEST_P(DamagedFont, LetterIsRefused)
{
    std::string font = seed_font();
    ASSERT_EQ(paint_glyph(font, GetParam().refused, 24).width, 24) << "the intact font draws it";
    GetParam().apply(font);
    EXPECT_EQ(paint_glyph(font, GetParam().refused, 24).width, 0);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFont, testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IntactFont, DrawsEveryTitleLetter)
{
    const std::string font = seed_font();
    for (const char letter : std::string("ZARMUN")) {
        const Image glyph = paint_glyph(font, letter, 24);
        ASSERT_EQ(glyph.width, 24) << letter;
        int covered = 0;
        for (size_t i = 3; i < glyph.pixels.size(); i += 4) {
            covered += glyph.pixels[i] > 128;
        }
        EXPECT_GT(covered, 24 * 24 / 10) << letter;
    }
}

} // namespace
