#include "engine/vk_engine.h"

#include "engine/shader_stage.h"
#include "engine/spirv_entry_points.h"

#include <cstdio>
#include <vector>

namespace {

void print_line(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

bool VkEngine::load_shader_file(const char* path)
{
    std::vector<uint32_t> words;
    const ShaderFileRead read = read_shader_words(path, &words);
    if (read == ShaderFileRead::not_opened) {
        return false;
    }
    const bool readWhole = read == ShaderFileRead::whole;
    const VkShaderStageFlagBits stage = shader_stage_for_path(path);
    VkShaderModule module = VK_NULL_HANDLE;
    // Code that is not SPIR-V with a "main" of the path's stage (empty, cut
    // short, or the other stage's shader under this name) fails like any
    // module the driver refuses, as does a file that cannot be read.
    bool created = false;
    if (readWhole && declares_main_entry_point(words, stage)) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        info.codeSize = words.size() * sizeof(uint32_t);
        info.pCode = words.data();
        created = vkCreateShaderModule(device, &info, nullptr, &module) == VK_SUCCESS;
    }
    if (!created) {
        print_line(std::string("Error when building the ") + path + " shader module");
        return false;
    }
    print_line(std::string(path) + " shader successfully loaded");
    loadedShaders.push_back(LoadedShader{stage, path, module});
    return true;
}
