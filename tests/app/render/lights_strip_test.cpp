// The lights strip paints every light in its group's colour by the lights
// rule, in datagram order, inside the band and nowhere else.
#include "app/render/lights_strip.h"

#include "lights/lights_layout.h"
#include "lights/lights_packet.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t picture_value = 77;

LightColour pixel(const Picture& picture, uint32_t x, uint32_t y)
{
    const uint8_t* at = picture.rgb.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
    return {at[0], at[1], at[2]};
}

struct StripCase {
    uint32_t width;
    uint32_t pictureHeight;
    LightValues values;
};

class LightsStrip : public testing::TestWithParam<StripCase> {};

TEST_P(LightsStrip, PaintsEachLightInItsGroupsColour)
{
    const StripCase& c = GetParam();
    const uint32_t stripHeight = lights_strip_height(c.pictureHeight);
    EXPECT_EQ(stripHeight % 2, 0u);
    Picture picture{c.width, c.pictureHeight + stripHeight, {}};
    picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, picture_value);
    paint_lights_strip(picture, c.pictureHeight, c.values);

    const float groupValues[] = {c.values.front, c.values.back, c.values.left, c.values.right};
    uint32_t previousRight = 0;
    for (size_t group = 0; group < lights_layout::group_count; ++group) {
        const LightColour expected = light_colour(groupValues[group]);
        for (size_t entry = lights_layout::group_first_entry[group];
             entry < lights_layout::group_first_entry[group + 1]; ++entry) {
            SCOPED_TRACE("entry " + std::to_string(entry));
            const StripCell cell = lights_strip_cell(c.width, c.pictureHeight, stripHeight, entry);
            ASSERT_GT(cell.width, 0u);
            ASSERT_GT(cell.height, 0u);
            EXPECT_GE(cell.left, previousRight) << "cells overlap or are out of order";
            EXPECT_GE(cell.top, c.pictureHeight);
            EXPECT_LE(cell.top + cell.height, picture.height);
            for (uint32_t y = cell.top; y < cell.top + cell.height; ++y) {
                for (uint32_t x = cell.left; x < cell.left + cell.width; ++x) {
                    ASSERT_EQ(pixel(picture, x, y), expected) << x << ", " << y;
                }
            }
            previousRight = cell.left + cell.width;
        }
    }
    EXPECT_LE(previousRight, c.width);
    // The picture above the band is left as it was.
    for (uint32_t x = 0; x < c.width; ++x) {
        EXPECT_EQ(pixel(picture, x, c.pictureHeight - 1), (LightColour{picture_value, picture_value, picture_value}));
    }
}

const StripCase strip_cases[] = {
    {160, 90, {0.75f, 3.0f, 0.5f, 2.5f}},
    {425, 225, {1.0f, 0.0f, 2.0f, 1.25f}},
    {1700, 900, {0.2f, 2.9f, 1.4f, 1.6f}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, LightsStrip, testing::ValuesIn(strip_cases));

TEST(LightsStripHeight, IsAnEighthOfThePictureEvenAndAtLeastEightRows)
{
    const uint32_t cases[][2] = {{900, 112}, {225, 28}, {90, 10}, {20, 8}, {1, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(lights_strip_height(c[0]), c[1]) << c[0];
    }
}

} // namespace
