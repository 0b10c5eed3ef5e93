#pragma once
#include <vulkan/vulkan.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

struct Material {
    VkDescriptorSet textureSet = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
};

// Pushed for every draw, to both stages.
struct PushConstants {
    glm::vec4 params{0.0f};
    glm::mat4 model{1.0f};
    float reveal = 0.0f;
    float time = 0.0f;
};
static_assert(sizeof(PushConstants) == 88);
