/*
 * Checks where find_black_interior places its rectangle, using small pictures painted in memory.
 * Picture paints a black rectangle on grey, set changes one channel of one texel, and interior
 * hands the texels to the function under test. Rectangles are half-open: right and bottom lie one
 * past the last black texel.
 */
#include "assets/formats/black_interior.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A width x height RGBA picture, black inside [left, right) x [top, bottom)
// and grey elsewhere; alpha is 255 everywhere.
struct Picture {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rgba;

    Picture(uint32_t w, uint32_t h, TexelRect black) : width(w), height(h), rgba(size_t(w) * h * 4, 0)
    {
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const bool inside = x >= black.left && x < black.right && y >= black.top && y < black.bottom;
                // Rows are stored one after another, four bytes a texel; the cast makes the
                // product size_t before it can overflow 32 bits.
                uint8_t* texel = &rgba[(size_t(y) * w + x) * 4];
                texel[0] = texel[1] = texel[2] = inside ? 0 : 90;
                texel[3] = 255;
            }
        }
    }
    void set(uint32_t x, uint32_t y, uint8_t channel, uint8_t value)
    {
        rgba[(size_t(y) * width + x) * 4 + channel] = value;
    }
    TexelRect interior() const { return find_black_interior(rgba.data(), width, height); }
};

void expect_rect(TexelRect found, TexelRect expected)
{
    // Compared side by side so that a failure names the side that is off.
    EXPECT_EQ(found.left, expected.left);
    EXPECT_EQ(found.top, expected.top);
    EXPECT_EQ(found.right, expected.right);
    EXPECT_EQ(found.bottom, expected.bottom);
}

TEST(BlackInterior, IsTheBlackRectangleInsideAFrame)
{
    expect_rect(Picture(40, 20, {5, 3, 33, 16}).interior(), {5, 3, 33, 16});
    // Off-centre, and reaching the picture's edges.
    expect_rect(Picture(40, 20, {12, 0, 40, 20}).interior(), {12, 0, 40, 20});
    expect_rect(Picture(1, 1, {0, 0, 1, 1}).interior(), {0, 0, 1, 1});
}

TEST(BlackInterior, OneNonBlackChannelAnywhereInsideStopsTheGrowthThere)
{
    // A dim red texel (1 of 255) at (10, 5) and a blue one at (30, 12): the
    // rectangle stays clear of both. Alpha does not count.
    Picture picture(40, 20, {2, 2, 38, 18});
    picture.set(10, 5, 0, 1);
    picture.set(30, 12, 2, 1);
    // This is the middle texel, where a non-black colour would leave no rectangle at all, so
    // counting alpha would fail the assertion below.
    picture.set(20, 10, 3, 0);
    const TexelRect found = picture.interior();
    ASSERT_FALSE(found.empty());
    for (const auto& [x, y] : {std::pair{10u, 5u}, std::pair{30u, 12u}}) {
        const bool inside = x >= found.left && x < found.right && y >= found.top && y < found.bottom;
        EXPECT_FALSE(inside) << x << ", " << y;
    }
    EXPECT_TRUE(found.left <= 20 && found.right > 20 && found.top <= 10 && found.bottom > 10);
}

TEST(BlackInterior, NoneWhenTheMiddleIsNotBlackOrThereIsNoPicture)
{
    // The black square ends at column 9 and row 9, so the middle at (20, 10) is grey.
    EXPECT_TRUE(Picture(40, 20, {0, 0, 10, 10}).interior().empty());
    EXPECT_TRUE(find_black_interior(nullptr, 40, 20).empty());
    const std::vector<uint8_t> none;
    // With no texels there is nothing to read, whatever data() returns for an empty vector.
    EXPECT_TRUE(find_black_interior(none.data(), 0, 0).empty());
}

} // namespace
