#pragma once
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

struct LoadedShader;

enum class ShaderFileRead {
    not_opened, // missing, or not a readable file (a folder, for one)
    cut_short,  // opened, but a read failed
    whole,
};

// A shader file's 32-bit words; a trailing part-word is not read.
ShaderFileRead read_shader_words(const char* path, std::vector<uint32_t>* words);

// A shader's stage from its file path: "vert" anywhere in the path means
// vertex, otherwise "frag" means fragment, otherwise vertex.
VkShaderStageFlagBits shader_stage_for_path(const char* path);

// The pipeline stage of a loaded shader module: its stage, entry point "main".
VkPipelineShaderStageCreateInfo shader_stage_info(const LoadedShader& shader);
