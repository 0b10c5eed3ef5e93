#include "engine/shader_stage.h"

#include "engine/vk_engine.h"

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

VkPipelineShaderStageCreateInfo shader_stage_info(const LoadedShader& shader)
{
    VkPipelineShaderStageCreateInfo stage{};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = shader.stage;
    stage.module = shader.module;
    stage.pName = "main";
    return stage;
}
