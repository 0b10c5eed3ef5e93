#include "engine/shader_stage.h"

#include <cstring>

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
