/*
 * Checks that the stage is picked by a case-sensitive search of the full path, directories
 * included: "vert" gives the vertex stage, "frag" without "vert" the fragment stage, and a path
 * with neither falls back to vertex.
 */
#include "engine/shader_stage.h"

#include <gtest/gtest.h>

struct StageCase {
    const char* path;
    VkShaderStageFlagBits expected;
};

class ShaderStageFromPath : public testing::TestWithParam<StageCase> {};

TEST_P(ShaderStageFromPath, ReadsTheWholePath)
{
    EXPECT_EQ(shader_stage_for_path(GetParam().path), GetParam().expected);
}

// "shaders/FRAG.spv" expects vertex through that fallback, not through a match.
INSTANTIATE_TEST_SUITE_P(
    Paths, ShaderStageFromPath,
    testing::Values(StageCase{"shaders/flowmap.vert.spv", VK_SHADER_STAGE_VERTEX_BIT},
                    StageCase{"shaders/flowmap.frag.spv", VK_SHADER_STAGE_FRAGMENT_BIT},
                    StageCase{"frag/shader.vert.spv", VK_SHADER_STAGE_VERTEX_BIT},   // "vert" wins over "frag"
                    StageCase{"vertices/post.frag.spv", VK_SHADER_STAGE_VERTEX_BIT}, // directories count
                    StageCase{"shaders/FRAG.spv", VK_SHADER_STAGE_VERTEX_BIT},       // case matters
                    StageCase{"shaders/lighting.spv", VK_SHADER_STAGE_VERTEX_BIT})); // neither word
