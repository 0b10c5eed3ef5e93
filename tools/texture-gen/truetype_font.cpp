/*
 * Checks a TrueType file held in memory before stb_truetype reads it, because that library does no
 * bounds checking of its own. The constructor checks the table directory, the glyph index and the
 * character map once, and records whether the font is usable. After that, letter() maps a
 * character to a glyph and walks its whole outline before handing it out. bitmap_box and draw
 * check nothing themselves, so they rely on being given a FontLetter that letter() returned for
 * the same font.
 */
#include "tools/texture-gen/truetype_font.h"

// The rasteriser is compiled here, private to this file, so that the
// sanitizers and the fuzzer see inside it (the system's copy is built
// without them). Its functions this file does not call are left unused.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

#include <vector>

namespace {

// A big-endian number of `count` bytes at `at`; bytes past the end read as
// 0, so the checks themselves never read outside the file.
uint32_t number_at(const std::string& font, uint64_t at, int count)
{
    // The first byte is the most significant: bytes 01 02 give 258.
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | (at + i < font.size() ? static_cast<unsigned char>(font[at + i]) : 0u);
    return value;
}

uint32_t u16(const std::string& font, uint64_t at)
{
    return number_at(font, at, 2);
}
int16_t s16(const std::string& font, uint64_t at)
{
    // Box corners and coordinate steps can be negative: 0xFFFE reads as -2.
    return static_cast<int16_t>(number_at(font, at, 2));
}
uint32_t u32(const std::string& font, uint64_t at)
{
    return number_at(font, at, 4);
}

// Packs a four-letter table name the way u32 reads it from the directory, so the two compare as
// numbers. The array size of 5 is four letters and the terminator; a name of another length does
// not compile.
constexpr uint32_t tag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

// Offset is counted from the start of the file. Both fields are 64 bits wide so that sums of
// 32-bit values from the file cannot wrap.
struct Table {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The directory is a 12-byte header, with the table count at byte 4, followed by 16-byte records:
// name at 0, offset at 8, length at 12.
constexpr uint64_t kDirectoryStart = 12;
constexpr uint64_t kRecordSize = 16;

// Every table the directory names lies inside the file.
bool tables_inside_file(const std::string& font)
{
    if (font.size() < kDirectoryStart)
        return false;
    const uint64_t tables = u16(font, 4);
    if (kDirectoryStart + tables * kRecordSize > font.size())
        return false;
    for (uint64_t i = 0; i < tables; ++i) {
        const uint64_t record = kDirectoryStart + i * kRecordSize;
        // Widened before adding: in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10
        // and pass.
        if (uint64_t{u32(font, record + 8)} + u32(font, record + 12) > font.size())
            return false;
    }
    return true;
}

// The first table of that name, as stb_truetype finds it; a table at offset
// 0 is missing to it.
std::optional<Table> find_table(const std::string& font, uint32_t name)
{
    const uint64_t tables = u16(font, 4);
    for (uint64_t i = 0; i < tables; ++i) {
        const uint64_t record = kDirectoryStart + i * kRecordSize;
        if (u32(font, record) == name) {
            const Table table{u32(font, record + 8), u32(font, record + 12)};
            if (table.offset == 0)
                return std::nullopt;
            return table;
        }
    }
    return std::nullopt;
}

// The character map's subtable in bytes [begin, end) of the file.
struct CharacterMap {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The subtable stb_truetype chooses: the last Unicode one listed.
std::optional<CharacterMap> find_character_map(const std::string& font, const Table& cmap)
{
    if (cmap.length < 4)
        return std::nullopt;
    const uint64_t encodings = u16(font, cmap.offset + 2);
    // A 4-byte header, then 8 bytes for each encoding record: platform, encoding and a 32-bit
    // offset.
    if (4 + 8 * encodings > cmap.length)
        return std::nullopt;
    std::optional<uint64_t> chosen;
    for (uint64_t i = 0; i < encodings; ++i) {
        const uint64_t record = cmap.offset + 4 + 8 * i;
        const uint32_t platform = u16(font, record);
        const uint32_t encoding = u16(font, record + 2);
        const bool microsoft_unicode = platform == STBTT_PLATFORM_ID_MICROSOFT &&
                                       (encoding == STBTT_MS_EID_UNICODE_BMP || encoding == STBTT_MS_EID_UNICODE_FULL);
        // There is no break here, so a later match replaces an earlier one. The offset counts from
        // the start of the cmap table, not of the file.
        if (microsoft_unicode || platform == STBTT_PLATFORM_ID_UNICODE)
            chosen = u32(font, record + 4);
    }
    if (!chosen || *chosen >= cmap.length)
        return std::nullopt;
    // The end is that of the whole cmap table, not the length the subtable states for itself; the
    // checks that follow measure against this room.
    return CharacterMap{cmap.offset + *chosen, cmap.offset + cmap.length};
}

// Rounds down: 5 gives 2 and 8 gives 3. Zero gives 0 as well, though the caller has already
// refused a zero count.
int floor_log2(uint32_t value)
{
    int log = 0;
    while (value >>= 1)
        ++log;
    return log;
}

// Format 4's binary search trusts its header's search fields, and its ends
// sorted: with them consistent, every read stays inside the subtable.
bool segment_map_sound(const std::string& font, const CharacterMap& map)
{
    const uint64_t room = map.end - map.begin;
    const uint32_t doubled_segments = u16(font, map.begin + 6);
    if (room < 14 || doubled_segments == 0 || doubled_segments % 2 != 0)
        return false;
    const uint32_t segments = doubled_segments / 2;
    // 14 bytes of header, four arrays of 2 bytes per segment (ends, starts, deltas, range offsets)
    // and 2 bytes of padding after the ends.
    if (16 + 8 * uint64_t{segments} > room)
        return false;
    const int selector = floor_log2(segments);
    // Twice the largest power of two not above the segment count. Five segments give selector 2,
    // search range 8 and a remaining shift of 10 - 8 = 2.
    const uint32_t search_range = 2u << selector;
    if (u16(font, map.begin + 8) != search_range || u16(font, map.begin + 10) != uint32_t(selector) ||
        u16(font, map.begin + 12) != doubled_segments - search_range)
        return false;
    for (uint32_t i = 1; i < segments; ++i)
        if (u16(font, map.begin + 14 + 2 * i) <= u16(font, map.begin + 14 + 2 * (i - 1)))
            return false;
    return true;
}

// Accepts only the formats listed, each when its header and the entries it counts fit in the room:
// 2 bytes per entry in format 6, 12 bytes per group in formats 12 and 13. Format 0 is held to its
// own stated length.
bool character_map_sound(const std::string& font, const CharacterMap& map)
{
    const uint64_t room = map.end - map.begin;
    if (room < 4)
        return false;
    switch (u16(font, map.begin)) {
    case 0:
        return room >= 6 && u16(font, map.begin + 2) <= room;
    case 4:
        return segment_map_sound(font, map);
    case 6:
        return room >= 10 && 10 + 2 * uint64_t{u16(font, map.begin + 8)} <= room;
    case 12:
    case 13:
        return room >= 16 && 16 + 12 * uint64_t{u32(font, map.begin + 12)} <= room;
    default:
        return false;
    }
}

// In format 4 a segment may send the lookup to an index array: that read
// must stay inside the subtable too.
bool lookup_inside_map(const std::string& font, const CharacterMap& map, uint32_t code_point)
{
    // The other formats have no such indirection, and character_map_sound has already covered
    // their entries.
    if (u16(font, map.begin) != 4)
        return true;
    const uint32_t segments = u16(font, map.begin + 6) / 2;
    const uint64_t ends = map.begin + 14;
    uint32_t item = 0;
    // Finds the first segment whose end is not below the code point, as the ends are sorted; it
    // stops at the last segment even if that one ends too early.
    while (item + 1 < segments && u16(font, ends + 2 * item) < code_point)
        ++item;
    const uint64_t starts = ends + 2 * uint64_t{segments} + 2;
    const uint64_t range_offsets = starts + 4 * uint64_t{segments};
    const uint32_t start = u16(font, starts + 2 * item);
    const uint32_t range_offset = u16(font, range_offsets + 2 * item);
    // The character is in no segment, or its glyph follows from the delta alone, so no index array
    // is read.
    if (code_point < start || code_point > u16(font, ends + 2 * item) || range_offset == 0)
        return true;
    // A range offset counts from the position of its own field. With offset 8 and a code point 3
    // past the start, the entry lies 8 + 6 = 14 bytes after that field, and the final 2 is the
    // size of the entry.
    return range_offsets + 2 * item + range_offset + 2 * uint64_t{code_point - start} + 2 <= map.end;
}

} // namespace

// Holds the font by reference, and info keeps a raw pointer into the same bytes, so the string
// must outlive the TrueTypeFont and stay unchanged.
struct TrueTypeFont::Reader {
    explicit Reader(const std::string& bytes) : bytes(bytes) {}

    bool check_and_open();
    std::optional<GlyphBox> checked_outline(uint64_t begin, uint64_t end) const;

    const std::string& bytes;
    stbtt_fontinfo info{};
    CharacterMap map;
    Table glyf;
    Table loca;
    uint32_t glyph_count = 0;
    // True when loca holds 4-byte offsets, false when it holds 2-byte offsets stored as half their
    // value.
    bool long_offsets = false;
    bool usable = false;
};

// The library is started last, once the tables it will follow have passed. Any failure returns
// false and may leave some fields filled, which is harmless to letter() because it looks at usable
// first.
bool TrueTypeFont::Reader::check_and_open()
{
    const uint32_t version = u32(bytes, 0);
    if ((version != 0x00010000 && version != tag("true")) || !tables_inside_file(bytes))
        return false;
    const std::optional<Table> head = find_table(bytes, tag("head"));
    const std::optional<Table> maxp = find_table(bytes, tag("maxp"));
    const std::optional<Table> cmap = find_table(bytes, tag("cmap"));
    const std::optional<Table> glyf_table = find_table(bytes, tag("glyf"));
    const std::optional<Table> loca_table = find_table(bytes, tag("loca"));
    if (!head || !maxp || !cmap || !glyf_table || !loca_table || !find_table(bytes, tag("hhea")) ||
        !find_table(bytes, tag("hmtx")))
        return false;
    glyf = *glyf_table;
    loca = *loca_table;
    // Just enough for the fields read below: the location format at byte 50 of head and the glyph
    // count at byte 4 of maxp.
    if (head->length < 54 || maxp->length < 6)
        return false;
    const uint32_t location_format = u16(bytes, head->offset + 50);
    if (location_format > 1)
        return false;
    long_offsets = location_format == 1;
    glyph_count = u16(bytes, maxp->offset + 4);
    // One entry more than there are glyphs, since a glyph ends where the next begins: 100 glyphs
    // need 404 bytes with long offsets or 202 with short ones.
    if ((uint64_t{glyph_count} + 1) * (long_offsets ? 4 : 2) > loca.length)
        return false;
    const std::optional<CharacterMap> found_map = find_character_map(bytes, *cmap);
    if (!found_map || !character_map_sound(bytes, *found_map))
        return false;
    map = *found_map;
    return stbtt_InitFont(&info, reinterpret_cast<const unsigned char*>(bytes.data()), 0) != 0;
}

// A simple outline (contours of points, not other glyphs) in [begin, end):
// its contours end in increasing order, its flags and coordinates lie inside
// it, the last contour is no lone point off the curve (which the reader
// would look past), and every point lies inside the box, as does then all
// the rasteriser draws.
std::optional<GlyphBox> TrueTypeFont::Reader::checked_outline(uint64_t begin, uint64_t end) const
{
    // The fixed header is five 16-bit numbers: the contour count and the four box edges. An empty
    // glyph, such as a space usually is, stops here.
    if (end < begin + 10)
        return std::nullopt;
    const int contours = s16(bytes, begin);
    const GlyphBox box{s16(bytes, begin + 2), s16(bytes, begin + 4), s16(bytes, begin + 6), s16(bytes, begin + 8)};
    // A negative count marks a glyph composed of other glyphs.
    if (contours <= 0 || box.x0 >= box.x1 || box.y0 >= box.y1)
        return std::nullopt;
    uint64_t at = begin + 10;
    if (at + 2 * uint64_t(contours) + 2 > end)
        return std::nullopt;
    // Starting at -1 lets the first contour end at point 0.
    int64_t last_end = -1;
    int64_t previous_end = -1;
    for (int i = 0; i < contours; ++i) {
        const int64_t contour_end = u16(bytes, at + 2 * uint64_t(i));
        if (contour_end <= last_end)
            return std::nullopt;
        previous_end = last_end;
        last_end = contour_end;
    }
    at += 2 * uint64_t(contours);
    // This may step past the end; as there is at least one point, the flag loop notices before it
    // reads anything.
    at += 2 + uint64_t{u16(bytes, at)}; // past the instructions
    // Contour ends are inclusive indices, so a last end of 11 means 12 points; 16-bit ends limit
    // this to 65536.
    const size_t points = static_cast<size_t>(last_end) + 1;

    std::vector<uint8_t> flags(points);
    for (size_t i = 0; i < points;) {
        if (at >= end)
            return std::nullopt;
        const uint8_t flag = static_cast<uint8_t>(bytes[at++]);
        uint32_t repeats = 0;
        // Bit 8 says that a repeat count follows: a count of 3 makes this flag serve four points
        // in all. The loop below also stops at the last point, whatever the count.
        if (flag & 8) {
            if (at >= end)
                return std::nullopt;
            repeats = static_cast<uint8_t>(bytes[at++]);
        }
        for (uint32_t k = 0; k <= repeats && i < points; ++k)
            flags[i++] = flag;
    }
    // Ends of 7 and 8, for instance, leave point 8 alone in the last contour; bit 1 of its flag
    // means it is on the curve.
    if (previous_end + 1 == last_end && !(flags[points - 1] & 1))
        return std::nullopt;

    // x then y, each a byte (flag bit 1 or 2) or a 16-bit step unless the
    // flag says "same" (bit 16 or 32); the reader keeps 16 bits of each sum.
    for (const int axis : {0, 1}) {
        const uint8_t short_bit = axis == 0 ? 2 : 4;
        const uint8_t same_or_positive_bit = axis == 0 ? 16 : 32;
        const int low = axis == 0 ? box.x0 : box.y0;
        const int high = axis == 0 ? box.x1 : box.y1;
        // Even 65536 steps of 16 bits each fit in 32 bits, so the sum cannot overflow.
        int32_t sum = 0;
        for (size_t i = 0; i < points; ++i) {
            if (flags[i] & short_bit) {
                if (at + 1 > end)
                    return std::nullopt;
                const int32_t step = static_cast<uint8_t>(bytes[at++]);
                sum += (flags[i] & same_or_positive_bit) ? step : -step;
            } else if (!(flags[i] & same_or_positive_bit)) {
                if (at + 2 > end)
                    return std::nullopt;
                sum += s16(bytes, at);
                at += 2;
            }
            // Narrowed before the comparison, so the box is tested against the value the reader
            // will use: a sum of 40000 becomes -25536.
            const int16_t kept = static_cast<int16_t>(sum);
            if (kept < low || kept > high)
                return std::nullopt;
        }
    }
    return box;
}

// A font that fails the checks raises no error here; every later call to letter() then returns
// nothing.
TrueTypeFont::TrueTypeFont(const std::string& bytes) : reader_(std::make_unique<Reader>(bytes))
{
    reader_->usable = reader_->check_and_open();
}

// Defined here, where Reader is a complete type, as unique_ptr needs that to delete it.
TrueTypeFont::~TrueTypeFont() = default;

std::optional<FontLetter> TrueTypeFont::letter(char character) const
{
    const Reader& reader = *reader_;
    // Going through unsigned char keeps characters above 127 from turning into huge code points
    // where char is signed.
    const uint32_t code_point = static_cast<unsigned char>(character);
    if (!reader.usable || !lookup_inside_map(reader.bytes, reader.map, code_point))
        return std::nullopt;
    const int glyph = stbtt_FindGlyphIndex(&reader.info, static_cast<int>(code_point));
    // Glyph 0 stands for a missing character. Staying below the glyph count also ensures that the
    // loca entry after this one exists.
    if (glyph <= 0 || static_cast<uint32_t>(glyph) >= reader.glyph_count)
        return std::nullopt;
    // Short entries are doubled: a stored 150 means byte 300 of glyf.
    const uint64_t begin = reader.long_offsets
                               ? u32(reader.bytes, reader.loca.offset + 4 * uint64_t(glyph))
                               : 2 * uint64_t{u16(reader.bytes, reader.loca.offset + 2 * uint64_t(glyph))};
    const uint64_t end = reader.long_offsets
                             ? u32(reader.bytes, reader.loca.offset + 4 * uint64_t(glyph) + 4)
                             : 2 * uint64_t{u16(reader.bytes, reader.loca.offset + 2 * uint64_t(glyph) + 2)};
    if (begin > end || end > reader.glyf.length)
        return std::nullopt;
    const std::optional<GlyphBox> box = reader.checked_outline(reader.glyf.offset + begin, reader.glyf.offset + end);
    if (!box)
        return std::nullopt;
    return FontLetter{glyph, *box};
}

// Gives the pixel rectangle the glyph covers at this scale and shift, relative to its origin; y
// runs downwards, so rows above the baseline are negative.
GlyphBox TrueTypeFont::bitmap_box(const FontLetter& letter, float scale, float shift_x, float shift_y) const
{
    GlyphBox pixels;
    stbtt_GetGlyphBitmapBoxSubpixel(&reader_->info, letter.glyph, scale, scale, shift_x, shift_y, &pixels.x0,
                                    &pixels.y0, &pixels.x1, &pixels.y1);
    return pixels;
}

// Writes one coverage byte per pixel, with the corner of the glyph's bitmap box at the first byte.
// Rows are packed, since width is also passed as the stride, so the buffer must hold width *
// height bytes. Use the same scale and shifts as for bitmap_box, or the box will not match the
// drawing.
void TrueTypeFont::draw(const FontLetter& letter, float scale, float shift_x, float shift_y, unsigned char* coverage,
                        int width, int height) const
{
    stbtt_MakeGlyphBitmapSubpixel(&reader_->info, coverage, width, height, width, scale, scale, shift_x, shift_y,
                                  letter.glyph);
}
