/*
 * Checks the rounding of a uniform record's size up to a multiple of the device's offset
 * alignment. The limit is written straight into a default-constructed engine, so no device has to
 * be opened.
 */
#include "engine/uniforms.h"
#include "engine/vk_engine.h"

#include <gtest/gtest.h>

struct AlignmentCase {
    uint64_t alignment;
    uint64_t size;
    uint64_t expected;
};

class UniformAlignment : public testing::TestWithParam<AlignmentCase> {};

TEST_P(UniformAlignment, RoundsUpToTheDeviceAlignment)
{
    const AlignmentCase& c = GetParam();
    VkEngine engine;
    engine.deviceProperties.limits.minUniformBufferOffsetAlignment = c.alignment;
    EXPECT_EQ(engine.align_uniform_size(c.size), c.expected);
}

// Alignment 0 must return the size unchanged, so the first row also pins SceneUniformData at 24
// bytes. With 256, a size of 257 needs a second full step, hence 512.
INSTANTIATE_TEST_SUITE_P(SceneRecord, UniformAlignment,
                         testing::Values(AlignmentCase{0, sizeof(SceneUniformData), 24}, // no alignment asked
                                         AlignmentCase{16, sizeof(SceneUniformData), 32},
                                         AlignmentCase{64, sizeof(SceneUniformData), 64},
                                         AlignmentCase{256, sizeof(SceneUniformData), 256},
                                         AlignmentCase{256, 256, 256},   // already a multiple
                                         AlignmentCase{256, 257, 512})); // one byte over
