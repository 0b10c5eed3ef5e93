/*
 * Pins the vertex input description to exact numbers, so that a member added, moved or resized in
 * MeshVertex shows up here as a changed stride, offset or format.
 */
#include "engine/mesh_vertex.h"

#include <gtest/gtest.h>

TEST(MeshVertexLayout, OneBindingOfFourTightlyPackedAttributes)
{
    const VertexLayout layout = MeshVertex::vertex_layout();

    ASSERT_EQ(layout.bindings.size(), 1u);
    EXPECT_EQ(layout.bindings[0].binding, 0u);
    // Three vectors of 12 bytes and one of 8: 36 + 8 = 44, with no padding.
    EXPECT_EQ(layout.bindings[0].stride, 44u);
    EXPECT_EQ(layout.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    EXPECT_EQ(layout.flags, 0u);

    struct Expected {
        uint32_t offset;
        VkFormat format;
    };
    const Expected expected[] = {
        {0, VK_FORMAT_R32G32B32_SFLOAT},  // position
        {12, VK_FORMAT_R32G32B32_SFLOAT}, // normal
        {24, VK_FORMAT_R32G32B32_SFLOAT}, // colour
        {36, VK_FORMAT_R32G32_SFLOAT},    // uv
    };
    // Stops the test on a mismatch, since the loop indexes both lists by location.
    ASSERT_EQ(layout.attributes.size(), std::size(expected));
    for (uint32_t location = 0; location < std::size(expected); ++location) {
        SCOPED_TRACE(location);
        const VkVertexInputAttributeDescription& attribute = layout.attributes[location];
        EXPECT_EQ(attribute.location, location);
        EXPECT_EQ(attribute.binding, 0u);
        EXPECT_EQ(attribute.format, expected[location].format);
        EXPECT_EQ(attribute.offset, expected[location].offset);
    }
}
