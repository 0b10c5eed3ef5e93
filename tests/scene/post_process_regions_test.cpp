/*
 * Checks by brute force how split_post_process divides a window into an interior and surrounding
 * rings. The parameterised test counts how many regions hold each window pixel, then maps every
 * interior pixel back into the picture to see which texels it would read. Its cases vary the
 * window against the picture, and a separate test covers black rectangles that leave no interior.
 */
#include "scene/post_process_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The far edges are excluded, so touching rectangles share no pixel and an empty one holds none.
// Widening to 64 bits keeps signed offsets and unsigned extents from mixing.
bool inside(const VkRect2D& rect, uint32_t x, uint32_t y)
{
    return int64_t(x) >= rect.offset.x && int64_t(x) < rect.offset.x + int64_t(rect.extent.width) &&
           int64_t(y) >= rect.offset.y && int64_t(y) < rect.offset.y + int64_t(rect.extent.height);
}

// How many of the regions hold each window pixel.
std::vector<int> coverage(const PostProcessRegions& regions, VkExtent2D window)
{
    std::vector<int> count(size_t(window.width) * window.height, 0);
    for (uint32_t y = 0; y < window.height; ++y) {
        for (uint32_t x = 0; x < window.width; ++x) {
            int& here = count[size_t(y) * window.width + x];
            here += inside(regions.interior, x, y) ? 1 : 0;
            for (uint32_t i = 0; i < regions.ringCount; ++i) {
                here += inside(regions.rings[i], x, y) ? 1 : 0;
            }
        }
    }
    return count;
}

// The black rectangle is in texels of the picture, not window pixels, with right and bottom
// excluded.
struct RegionCase {
    const char* name;
    VkExtent2D window;
    VkExtent2D picture;
    TexelRect black;
};

class PostProcessRegionsTest : public testing::TestWithParam<RegionCase> {};

// Every pixel is drawn exactly once, and an interior pixel's filtered read of
// the stretched picture (the two texels around its centre on each axis)
// stays inside the black rectangle.
TEST_P(PostProcessRegionsTest, CoverTheWindowOnceAndReadOnlyBlackInside)
{
    const RegionCase& c = GetParam();
    const PostProcessRegions regions = split_post_process(c.window, c.picture, c.black);
    for (int count : coverage(regions, c.window)) {
        // A gap between regions would count 0 and an overlap 2.
        ASSERT_EQ(count, 1);
    }
    // With an empty interior the loop below would skip every pixel and prove nothing.
    ASSERT_GT(regions.interior.extent.width, 0u);
    const double scaleX = double(c.picture.width) / c.window.width;
    const double scaleY = double(c.picture.height) / c.window.height;
    for (uint32_t y = 0; y < c.window.height; ++y) {
        for (uint32_t x = 0; x < c.window.width; ++x) {
            if (!inside(regions.interior, x, y)) {
                continue;
            }
            // Takes the pixel's centre into the picture, where whole numbers are texel centres. In
            // larger_window the scale is 170 / 400 = 0.425: x = 20 gives 8.21 and reads texels 8
            // and 9, while x = 19 gives 7.79 and would read texel 7, left of the black.
            const double u = (x + 0.5) * scaleX - 0.5;
            const double v = (y + 0.5) * scaleY - 0.5;
            ASSERT_GE(std::floor(u), c.black.left) << x;
            ASSERT_LT(std::floor(u) + 1, c.black.right) << x;
            ASSERT_GE(std::floor(v), c.black.top) << y;
            ASSERT_LT(std::floor(v) + 1, c.black.bottom) << y;
        }
    }
}

// The last case shrinks the width while stretching the height, with the black off centre, so
// mixed-up axes would show.
INSTANTIATE_TEST_SUITE_P(Sizes, PostProcessRegionsTest,
                         testing::Values(RegionCase{"same_size", {170, 90}, {170, 90}, {8, 8, 162, 82}},
                                         RegionCase{"smaller_window", {43, 23}, {170, 90}, {8, 8, 162, 82}},
                                         RegionCase{"larger_window", {400, 170}, {170, 90}, {8, 8, 162, 82}},
                                         RegionCase{"odd_stretch", {97, 301}, {170, 90}, {30, 5, 100, 60}}),
                         [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

TEST(PostProcessRegions, WithoutABlackCentreTheWholeWindowIsComposed)
{
    const VkExtent2D window{64, 32};
    // A filtered read takes two texels on each axis, so a black rectangle one texel wide has room
    // for no interior pixel.
    for (const TexelRect black : {TexelRect{}, TexelRect{10, 10, 11, 11}}) {
        const PostProcessRegions regions = split_post_process(window, {170, 90}, black);
        ASSERT_EQ(regions.ringCount, 1u);
        EXPECT_EQ(regions.rings[0].extent.width, window.width);
        EXPECT_EQ(regions.rings[0].extent.height, window.height);
        EXPECT_EQ(regions.interior.extent.width, 0u);
    }
}

} // namespace
