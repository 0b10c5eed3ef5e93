#pragma once
#include <vulkan/vulkan.h>

// A shader's stage from its file path: "vert" anywhere in the path means
// vertex, otherwise "frag" means fragment, otherwise vertex.
VkShaderStageFlagBits shader_stage_for_path(const char* path);
