#pragma once
#include <vulkan/vulkan.h>
#include <vector>

struct VertexLayout;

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

// The fixed-function state both production pipelines are built with: triangle
// lists, no culling, one sample, opaque colour, depth test and write with
// less-or-equal, viewport and scissor of `extent` (depth range 0.1 to 1.0).
// The builder's vertex input points into `layout`, which must outlive build().
void apply_standard_pipeline_state(GraphicsPipelineBuilder& builder, VkExtent2D extent, const VertexLayout& layout);
