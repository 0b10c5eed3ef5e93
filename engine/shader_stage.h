#pragma once
#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

struct LoadedShader;

// A shader file's whole 32-bit words; false when it cannot be opened or read
// (a folder, for one). A trailing part-word is not read.
bool read_shader_words(const char* path, std::vector<uint32_t>* words);

// A shader's stage from its file path: "vert" anywhere in the path means
// vertex, otherwise "frag" means fragment, otherwise vertex.
VkShaderStageFlagBits shader_stage_for_path(const char* path);

// The pipeline stage of a loaded shader module: its stage, entry point "main".
VkPipelineShaderStageCreateInfo shader_stage_info(const LoadedShader& shader);
