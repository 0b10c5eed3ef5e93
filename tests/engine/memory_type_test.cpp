/*
 * Fills in a table of four memory types by hand, so choose_memory_type is checked without a
 * device. Each case passes a mask of allowed types with required and preferred flags, and expects
 * the index of the chosen type, or -1 when none qualifies.
 */
#include "engine/gpu_memory.h"

#include <gtest/gtest.h>

TEST(MemoryTypeChoice, RequiredPropertiesFirstThenPreferredOnes)
{
    constexpr VkMemoryPropertyFlags deviceLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags hostCoherent =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = 4;
    memory.memoryTypes[0].propertyFlags = deviceLocal;
    memory.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT; // not coherent
    memory.memoryTypes[2].propertyFlags = hostCoherent;
    memory.memoryTypes[3].propertyFlags = hostCoherent | deviceLocal;

    struct Case {
        uint32_t allowedBits;
        VkMemoryPropertyFlags required;
        VkMemoryPropertyFlags preferred;
        int32_t expected;
    };
    // Bit i of allowedBits permits type i. With 0b0111, type 3 is ruled out, so the preference for
    // deviceLocal goes unmet and type 2 still wins. The last row requires nothing, yet fails
    // because no type is allowed.
    const Case cases[] = {
        {0b1111, deviceLocal, 0, 0},
        {0b1111, hostCoherent, 0, 2},
        {0b1111, hostCoherent, deviceLocal, 3}, // preferred found further on
        {0b0111, hostCoherent, deviceLocal, 2}, // resource cannot live in type 3
        {0b0010, hostCoherent, 0, -1},          // only a non-coherent type allowed
        {0b1111, VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 0, -1},
        {0b0000, 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choose_memory_type(memory, c.allowedBits, c.required, c.preferred), c.expected)
            << "allowed " << c.allowedBits << " required " << c.required << " preferred " << c.preferred;
    }
}
