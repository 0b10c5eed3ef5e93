/*
 * Checks the bytes build_lights_datagram writes: first the fixed frame of header, markers, ids and
 * padding, then the colour each input value gives. The four values go to the front, back, left and
 * right groups in that order, the same order as expected_groups, so one index serves for both.
 * Each colour case runs once per group with the other three values at 0, which shows a value
 * leaking into another group.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lights/lights_packet.h"

// Stands outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup.
// The casts matter because a uint8_t would be streamed as a character.
void PrintTo(const LightColour& colour, std::ostream* out)
{
    *out << "(" << int(colour.red) << ", " << int(colour.green) << ", " << int(colour.blue) << ")";
}

namespace {

// The protocol's ids per group and where each group's entries start, written
// out here rather than taken from the layout so a wrong layout shows.
struct ExpectedGroup {
    const char* name;
    size_t first_offset;
    std::vector<uint8_t> ids;
};

// Each offset is the previous one plus 6 bytes per light: 8 + 6 * 8 = 56, then 92, then 122, and
// the right group ends at 152.
const ExpectedGroup expected_groups[] = {
    {"front", 8, {0, 1, 2, 23, 22, 21, 20, 19}},
    {"back", 56, {8, 9, 10, 11, 12, 13}},
    {"left", 92, {3, 4, 5, 6, 7}},
    {"right", 122, {14, 15, 16, 17, 18}},
};

using Datagram = uint8_t[152];

void build_with_one_group(size_t group, float value, Datagram& datagram)
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    values[group] = value;
    build_lights_datagram(values[0], values[1], values[2], values[3], datagram);
}

TEST(LightsDatagram, HeaderAndEveryEntryInProtocolOrder)
{
    Datagram datagram;
    // Filled with a value expected nowhere, so a byte the builder leaves unwritten shows.
    std::fill(std::begin(datagram), std::end(datagram), uint8_t{0xEE});
    build_lights_datagram(0.0f, 0.0f, 0.0f, 0.0f, datagram);
    const uint8_t header[8] = {0x01, 0x00, 'M', 'i', 'r', 'v', 'o', 0x00};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(datagram[i], header[i]) << "header byte " << i;
    size_t next_offset = 8;
    for (const ExpectedGroup& group : expected_groups) {
        EXPECT_EQ(group.first_offset, next_offset) << group.name;
        for (size_t k = 0; k < group.ids.size(); ++k) {
            const uint8_t* entry = datagram + group.first_offset + 6 * k;
            const uint8_t expected[6] = {0x01, group.ids[k], 0x00, 0, 0, 0};
            for (size_t b = 0; b < 6; ++b)
                EXPECT_EQ(entry[b], expected[b]) << group.name << " entry " << k << " byte " << b;
        }
        next_offset = group.first_offset + 6 * group.ids.size();
    }
    EXPECT_EQ(next_offset, sizeof datagram);
}

struct ColourCase {
    float value;
    LightColour colour;
};

void PrintTo(const ColourCase& c, std::ostream* out)
{
    *out << "value " << c.value;
}

const float not_a_number = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// Up to 1.4 the rows agree with 200 * value, and from 1.5 with (value - 2) * (186, 147, 104), cut
// towards zero and reduced to the low 8 bits. So 1.4 gives 280 - 256 = 24, -1.0 gives -200 + 256 =
// 56, 2.5 gives 73.5 and so 73 for green, and 1.5 gives -93 for red, which becomes 163.
const ColourCase colour_cases[] = {
    {0.0f, {0, 0, 0}},
    {1.0f, {200, 200, 200}},
    {0.5f, {100, 100, 100}},
    {0.25f, {50, 50, 50}},
    {3.0f, {186, 147, 104}},
    {2.5f, {93, 73, 52}},
    {2.0f, {0, 0, 0}},
    {1.5f, {163, 183, 204}},
    {1.4f, {24, 24, 24}},
    {4.0f, {116, 38, 208}},
    {-1.0f, {56, 56, 56}},
    {not_a_number, {0, 0, 0}},
    // Products beyond a signed 32-bit integer give 0, not a wrapped value.
    {1e30f, {0, 0, 0}},
    {-1e30f, {0, 0, 0}},
    {infinity, {0, 0, 0}},
    // Large products that still fit wrap through their low 8 bits; here the
    // red product alone is too large.
    {1e7f, {128, 128, 64}},
    {11545638.0f, {0, 128, 128}},
};

class ColourOfValue : public testing::TestWithParam<std::tuple<ColourCase, size_t>> {};

TEST_P(ColourOfValue, SetsEveryLightOfItsGroupAndNoOther)
{
    const auto& [c, group] = GetParam();
    Datagram datagram;
    build_with_one_group(group, c.value, datagram);
    // All four groups are read back each time; those not under test must be black.
    for (size_t g = 0; g < 4; ++g) {
        const LightColour expected = g == group ? c.colour : LightColour{};
        const ExpectedGroup& layout = expected_groups[g];
        for (size_t k = 0; k < layout.ids.size(); ++k) {
            const uint8_t* entry = datagram + layout.first_offset + 6 * k;
            EXPECT_EQ((LightColour{entry[3], entry[4], entry[5]}), expected)
                << "value " << c.value << " in the " << expected_groups[group].name << " group; light "
                << int(layout.ids[k]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ValuesAndGroups, ColourOfValue,
                         testing::Combine(testing::ValuesIn(colour_cases), testing::Values(0u, 1u, 2u, 3u)));

} // namespace
