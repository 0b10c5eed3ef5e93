/*
 * Covers the steps between a shader file on disk and a pipeline: its path gives the stage, its
 * bytes become SPIR-V words, and the loaded module is later described to pipeline creation.
 */
#include "engine/shader_stage.h"

#include "engine/vk_engine.h"

#include <cstring>
#include <fstream>

VkShaderStageFlagBits shader_stage_for_path(const char* path)
{
    if (std::strstr(path, "vert") != nullptr) {
        return VK_SHADER_STAGE_VERTEX_BIT;
    }
    if (std::strstr(path, "frag") != nullptr) {
        return VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    return VK_SHADER_STAGE_VERTEX_BIT;
}

VkPipelineShaderStageCreateInfo shader_stage_info(const LoadedShader& shader)
{
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = shader.stage;
    stage.module = shader.module;
    stage.pName = "main";
    return stage;
}

ShaderFileRead read_shader_words(const char* path, std::vector<uint32_t>* words)
{
    // Opening at the end lets tellg give the file size before anything is read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        return ShaderFileRead::not_opened;
    }
    const std::streamoff end = file.tellg();
    if (end < 0) { // not a readable file (a directory, for one)
        return ShaderFileRead::not_opened;
    }
    // A 10-byte file gives 10 / 4 = 2 words, so 8 bytes are read. An empty file gives no words and
    // still counts as whole.
    const auto fileSize = static_cast<size_t>(end);
    // SPIR-V is a sequence of 32-bit words; a trailing part-word is not read.
    words->assign(fileSize / sizeof(uint32_t), 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(words->data()), static_cast<std::streamsize>(words->size() * sizeof(uint32_t)));
    return file ? ShaderFileRead::whole : ShaderFileRead::cut_short;
}
