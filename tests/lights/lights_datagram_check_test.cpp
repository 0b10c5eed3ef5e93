/*
 * Damages a sound datagram in one way per case and checks that check_lights_datagram describes the
 * damage, and that it fills the reading when there is none. Each case starts from fresh bytes made
 * by good_datagram, so no case affects another. The bytes are an 8-byte header and 24 entries of
 * 6: a marker, a light id, a padding byte and three colour bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lights/lights_datagram_check.h"

namespace {

std::vector<uint8_t> good_datagram()
{
    uint8_t bytes[152];
    build_lights_datagram(1.0f, 3.0f, 0.25f, 0.0f, bytes);
    return {std::begin(bytes), std::end(bytes)};
}

TEST(LightsDatagramCheck, ReadsTheGroupColoursOfASoundDatagram)
{
    const std::vector<uint8_t> bytes = good_datagram();
    LightsReading reading;
    ASSERT_EQ(check_lights_datagram(bytes.data(), bytes.size(), &reading), "");
    EXPECT_EQ(format_lights_reading(reading), "front 200 200 200 back 186 147 104 left 50 50 50 right 0 0 0");
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
    // A part of the expected text, searched for rather than compared whole.
    const char* problem;
};

// Test names show the case, not its bytes.
void PrintTo(const Damage& c, std::ostream* out)
{
    *out << c.name;
}

// Entry n starts at 8 + 6 * n, so entry 5 is at 38, and the red of entry 13 is at 11 + 78 = 89.
// Swapping two ids makes entries 3 and 4 both wrong; the first is the one reported.
const Damage damages[] = {
    {"too_short", [](auto& b) { b.pop_back(); }, "151 bytes, expected 152"},
    {"too_long", [](auto& b) { b.push_back(0); }, "153 bytes, expected 152"},
    {"empty", [](auto& b) { b.clear(); }, "0 bytes, expected 152"},
    {"sender_name", [](auto& b) { b[2] = 'm'; }, "header byte 2 is 0x6d, expected 0x4d"},
    {"name_not_terminated", [](auto& b) { b[7] = '!'; }, "header byte 7 is 0x21, expected 0x00"},
    {"entry_marker", [](auto& b) { b[8 + 6 * 5] = 0x02; }, "entry 5 (offset 38) does not have the form"},
    {"entry_padding", [](auto& b) { b[10 + 6 * 20] = 0x01; }, "entry 20 (offset 128) does not have the form"},
    // Lights 22 and 23 swapped: the front group's ids run 0, 1, 2, 23, 22, ...
    {"ids_out_of_order", [](auto& b) { std::swap(b[9 + 6 * 3], b[9 + 6 * 4]); },
     "entry 3 (offset 26) has light id 22, expected 23"},
    {"mixed_colours_in_group", [](auto& b) { b[11 + 6 * 13] = 7; },
     "the back group's lights differ in colour (light 13)"},
};

class DamagedDatagram : public testing::TestWithParam<Damage> {};

TEST_P(DamagedDatagram, IsReportedPlainly)
{
    std::vector<uint8_t> bytes = good_datagram();
    GetParam().apply(bytes);
    LightsReading reading;
    // A colour the datagram does not hold, so a write to the front group shows. With
    // mixed_colours_in_group the front group is intact and the damage comes at entry 13, so
    // filling the reading group by group would fail here.
    reading.groups[0] = {1, 2, 3};
    const std::string problem = check_lights_datagram(bytes.data(), bytes.size(), &reading);
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
    EXPECT_EQ(reading.groups[0], (LightColour{1, 2, 3})) << "a bad datagram changed the reading";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDatagram, testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
