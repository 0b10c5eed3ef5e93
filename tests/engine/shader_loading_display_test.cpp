// load_shader_file on a real device (lavapipe under Xvfb, validation on):
// what it returns, the stage it records and the one line it prints.
#include "engine/vk_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef TEST_SHADER_DIR
#error "TEST_SHADER_DIR must name the folder of the compiled test shaders"
#endif

namespace fs = std::filesystem;

namespace {

std::vector<char> read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<char> with_tail(std::vector<char> bytes, size_t tailBytes)
{
    bytes.insert(bytes.end(), tailBytes, '\x7f');
    return bytes;
}

struct ShaderCase {
    const char* fileName;
    std::vector<char> content;
    bool create = true; // false: the file does not exist
    bool expectLoaded = false;
    VkShaderStageFlagBits expectedStage = VK_SHADER_STAGE_VERTEX_BIT;
};

} // namespace

TEST(ShaderLoading, ResultStageAndLineFollowTheFileAndItsPath)
{
    VkEngine engine;
    ASSERT_TRUE(engine.open_window(64, 64, false, "Zar Mun shader test"));
    engine.init_gpu();
    engine.init_swapchain();
    engine.init_commands();
    engine.init_sync_structures();

    const std::vector<char> vertexCode = read_file(TEST_SHADER_DIR "/solid.vert.spv");
    const std::vector<char> fragmentCode = read_file(TEST_SHADER_DIR "/solid.frag.spv");
    ASSERT_GT(vertexCode.size(), 20u);

    const fs::path dir = fs::path(testing::TempDir()) / "zarmun-engine-shader-loading";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::vector<ShaderCase> cases = {
        {"plain.vert.spv", vertexCode, true, true, VK_SHADER_STAGE_VERTEX_BIT},
        {"plain.frag.spv", fragmentCode, true, true, VK_SHADER_STAGE_FRAGMENT_BIT},
        // a trailing part-word is not read, so the module still builds
        {"tail.frag.spv", with_tail(fragmentCode, 3), true, true, VK_SHADER_STAGE_FRAGMENT_BIT},
        // shorter than one word: no code at all
        {"short.vert.spv", {'\x03', '\x02', '\x23'}, true, false},
        {"empty.frag.spv", {}, true, false},
        {"missing.vert.spv", {}, false, false},
    };

    for (const ShaderCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        const std::string path = (dir / c.fileName).string();
        if (c.create) {
            write_file(path, c.content);
        }
        const size_t loadedBefore = engine.loadedShaders.size();

        testing::internal::CaptureStdout();
        const bool loaded = engine.load_shader_file(path.c_str());
        const std::string printed = testing::internal::GetCapturedStdout();
        std::fputs(printed.c_str(), stdout); // keep any validation message visible to the harness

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
    engine.initialized = true; // the steps this test needs have all run
    engine.cleanup();
    fs::remove_all(dir);
}
