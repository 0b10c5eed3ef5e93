#pragma once
#include <vulkan/vulkan.h>
#include <vector>

// Plain holder of fixed-function state; owns none of the handles it refers to.
struct GraphicsPipelineBuilder {
    std::vector<VkPipelineShaderStageCreateInfo> shaderStages;
    VkPipelineVertexInputStateCreateInfo vertexInputState{};
    VkPipelineInputAssemblyStateCreateInfo inputAssemblyState{};
    VkViewport viewport{};
    VkRect2D scissor{};
    VkPipelineRasterizationStateCreateInfo rasterizationState{};
    VkPipelineColorBlendAttachmentState colorBlendAttachment{};
    VkPipelineMultisampleStateCreateInfo multisampleState{};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipelineDepthStencilStateCreateInfo depthStencilState{};

    // One pipeline for subpass 0 of renderPass; VK_NULL_HANDLE (and a line on
    // standard output) when the driver refuses it.
    VkPipeline build(VkDevice device, VkRenderPass renderPass);
};
