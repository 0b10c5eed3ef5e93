// load_shader_file on a real device (lavapipe under Xvfb, validation on):
// what it returns, the stage it records and the one line it prints.
#include "engine/vk_engine.h"
#include "tests/support/gpu_test_engine.h"
#include "tests/support/standard_output.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef TEST_SHADER_DIR
#error "TEST_SHADER_DIR must name the folder of the compiled test shaders"
#endif

namespace {

std::string with_tail(std::string bytes, size_t tailBytes)
{
    bytes.append(tailBytes, '\x7f');
    return bytes;
}

struct ShaderCase {
    const char* fileName;
    std::string content;
    bool create = true; // false: the file does not exist
    bool expectLoaded = false;
    VkShaderStageFlagBits expectedStage = VK_SHADER_STAGE_VERTEX_BIT;
};

} // namespace

TEST(ShaderLoading, ResultStageAndLineFollowTheFileAndItsPath)
{
    GpuTestEngine gpu("Zar Mun shader test");
    ASSERT_TRUE(gpu.ready);
    VkEngine& engine = gpu.engine;

    const std::string vertexCode = read_text(TEST_SHADER_DIR "/solid.vert.spv");
    const std::string fragmentCode = read_text(TEST_SHADER_DIR "/solid.frag.spv");
    ASSERT_GT(vertexCode.size(), 20u);

    const TempDirectory dir{"engine-shader-loading"};
    const std::vector<ShaderCase> cases = {
        {"plain.vert.spv", vertexCode, true, true, VK_SHADER_STAGE_VERTEX_BIT},
        {"plain.frag.spv", fragmentCode, true, true, VK_SHADER_STAGE_FRAGMENT_BIT},
        // a trailing part-word is not read, so the module still builds
        {"tail.frag.spv", with_tail(fragmentCode, 3), true, true, VK_SHADER_STAGE_FRAGMENT_BIT},
        // valid SPIR-V of the other stage: its pipeline would be invalid
        {"swapped.vert.spv", fragmentCode, true, false},
        // shorter than one word: no code at all
        {"short.vert.spv", {'\x03', '\x02', '\x23'}, true, false},
        {"empty.frag.spv", {}, true, false},
        {"missing.vert.spv", {}, false, false},
    };

    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string path = dir.file(c.fileName).string();
        if (c.create) {
            write_text_file(path, c.content);
        }
        const size_t loadedBefore = engine.loadedShaders.size();

        bool loaded = false;
        const std::string printed = printed_while([&] { loaded = engine.load_shader_file(path.c_str()); });

        EXPECT_EQ(loaded, c.expectLoaded);
        if (c.expectLoaded) {
            EXPECT_EQ(printed, path + " shader successfully loaded\n");
            ASSERT_EQ(engine.loadedShaders.size(), loadedBefore + 1);
            const LoadedShader& shader = engine.loadedShaders.back();
            EXPECT_EQ(shader.path, path);
            EXPECT_EQ(shader.stage, c.expectedStage);
            EXPECT_NE(shader.module, VK_NULL_HANDLE);
        } else {
            // A file that cannot be opened fails silently; one that can, with a line.
            EXPECT_EQ(printed, c.create ? "Error when building the " + path + " shader module\n" : "");
            EXPECT_EQ(engine.loadedShaders.size(), loadedBefore);
        }
    }

    for (const LoadedShader& shader : engine.loadedShaders) {
        vkDestroyShaderModule(engine.device, shader.module, nullptr);
    }
}
