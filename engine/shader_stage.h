#pragma once
#include <vulkan/vulkan.h>

struct LoadedShader;

// A shader's stage from its file path: "vert" anywhere in the path means
// vertex, otherwise "frag" means fragment, otherwise vertex.
VkShaderStageFlagBits shader_stage_for_path(const char* path);

// The pipeline stage of a loaded shader module: its stage, entry point "main".
VkPipelineShaderStageCreateInfo shader_stage_info(const LoadedShader& shader);
