#pragma once
#include <vulkan/vulkan.h>
#include <vector>

struct VertexLayout;

// Plain holder of fixed-function state; owns none of the handles it refers to.
struct GraphicsPipelineBuilder {
    std::vector<VkPipelineShaderStageCreateInfo> shaderStages;
    VkPipelineVertexInputStateCreateInfo vertexInputState{};
    VkPipelineInputAssemblyStateCreateInfo inputAssemblyState{};
    VkPipelineRasterizationStateCreateInfo rasterizationState{};
    VkPipelineColorBlendAttachmentState colorBlendAttachment{};
    VkPipelineMultisampleStateCreateInfo multisampleState{};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipelineDepthStencilStateCreateInfo depthStencilState{};

    // One pipeline for subpass 0 of renderPass, with one viewport and one
    // scissor set while recording (set_standard_viewport); VK_NULL_HANDLE
    // (and a line on standard output) when the driver refuses it.
    VkPipeline build(VkDevice device, VkRenderPass renderPass);
};

// What differs between the production's pipelines.
struct PipelineChoices {
    VkCullModeFlags cullMode = VK_CULL_MODE_NONE;
    bool depthTest = true; // less-or-equal
    bool depthWrite = true;
};

// The fixed-function state the production pipelines are built with: triangle
// lists, one sample, opaque colour, culling and depth as `choices` say. Front
// faces are counter-clockwise in framebuffer coordinates: the meshes' outward
// faces come out so through the camera's y-flipped projection. The builder's
// vertex input points into `layout` (empty for a pipeline whose vertex shader
// places its vertices by index), which must outlive build().
void apply_standard_pipeline_state(GraphicsPipelineBuilder& builder, const VertexLayout& layout,
                                   const PipelineChoices& choices);

// Viewport and scissor are recorded with the draws rather than built into the
// pipelines, so that the pipelines outlive a change of the window's size:
// the whole of `extent`, with normalised depth 0..1 landing on 0.1..1.0 of
// the depth attachment.
void set_standard_viewport(VkCommandBuffer commands, VkExtent2D extent);
