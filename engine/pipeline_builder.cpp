/*
 * Turns a set of fixed-function choices into a Vulkan graphics pipeline.
 * apply_standard_pipeline_state fills the builder, the caller adds shader stages and a pipeline
 * layout, and build gathers it all into one create call. Viewport and scissor stay out of the
 * pipeline, so set_standard_viewport has to be recorded before the first draw that uses it.
 */
#include "engine/pipeline_builder.h"

#include "engine/mesh_vertex.h"

#include <cstdio>

// Everything the create call points to, the local structs as well as the builder's members, is
// read before the call returns, so nothing needs to live on afterwards. The shader modules may
// then be destroyed too. The builder is left unchanged and can build again.
VkPipeline GraphicsPipelineBuilder::build(VkDevice device, VkRenderPass renderPass)
{
    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given; the rectangles themselves are dynamic state and come from the
    // command buffer.
    viewportState.viewportCount = 1;
    viewportState.scissorCount = 1;

    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamicState{};
    dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamicState.dynamicStateCount = 2;
    dynamicState.pDynamicStates = dynamicStates;

    VkPipelineColorBlendStateCreateInfo colorBlendState{};

    colorBlendState.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlendState.logicOpEnable = VK_FALSE;
    colorBlendState.logicOp = VK_LOGIC_OP_COPY;
    // Must equal the number of colour attachments in the subpass, which is one in the render
    // passes used here.
    colorBlendState.attachmentCount = 1;
    // Pointed at here rather than when the state is applied, so a builder copied in between still
    // refers to its own member.
    colorBlendState.pAttachments = &colorBlendAttachment;

    VkGraphicsPipelineCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(shaderStages.size());
    info.pStages = shaderStages.data();
    info.pVertexInputState = &vertexInputState;
    info.pInputAssemblyState = &inputAssemblyState;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &rasterizationState;
    info.pMultisampleState = &multisampleState;
    info.pDepthStencilState = &depthStencilState;
    info.pColorBlendState = &colorBlendState;
    info.pDynamicState = &dynamicState;
    info.layout = pipelineLayout;
    info.renderPass = renderPass;
    info.subpass = 0;

    VkPipeline pipeline = VK_NULL_HANDLE;
    if (vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline) != VK_SUCCESS) {
        std::printf("failed to create pipeline\n");
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

// Overwrites each fixed-function struct in full, so a reused builder carries over no earlier
// setting. Shader stages and pipeline layout are left alone and remain the caller's to set.
void apply_standard_pipeline_state(GraphicsPipelineBuilder& builder, const VertexLayout& layout,
                                   const PipelineChoices& choices)
{
    builder.vertexInputState = {};
    builder.vertexInputState.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    builder.vertexInputState.flags = layout.flags;
    builder.vertexInputState.vertexBindingDescriptionCount = static_cast<uint32_t>(layout.bindings.size());
    builder.vertexInputState.pVertexBindingDescriptions = layout.bindings.data();
    builder.vertexInputState.vertexAttributeDescriptionCount = static_cast<uint32_t>(layout.attributes.size());
    builder.vertexInputState.pVertexAttributeDescriptions = layout.attributes.data();

    builder.inputAssemblyState = {};

    builder.inputAssemblyState.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    builder.inputAssemblyState.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    builder.inputAssemblyState.primitiveRestartEnable = VK_FALSE;

    builder.rasterizationState = {};

    builder.rasterizationState.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    builder.rasterizationState.polygonMode = VK_POLYGON_MODE_FILL;
    builder.rasterizationState.cullMode = choices.cullMode;
    builder.rasterizationState.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    builder.rasterizationState.lineWidth = 1.0f;

    builder.multisampleState = {};

    builder.multisampleState.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Has to match the sample count of the render pass's attachments.
    builder.multisampleState.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    builder.multisampleState.minSampleShading = 1.0f;

    builder.colorBlendAttachment = {};
    // With blending off the factors below have no effect, and the shader's colour replaces what
    // was there.
    builder.colorBlendAttachment.blendEnable = VK_FALSE;
    builder.colorBlendAttachment.srcColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    builder.colorBlendAttachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    builder.colorBlendAttachment.colorBlendOp = VK_BLEND_OP_ADD;
    builder.colorBlendAttachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    builder.colorBlendAttachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    builder.colorBlendAttachment.alphaBlendOp = VK_BLEND_OP_ADD;
    builder.colorBlendAttachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

    builder.depthStencilState = {};

    builder.depthStencilState.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    builder.depthStencilState.depthTestEnable = choices.depthTest ? VK_TRUE : VK_FALSE;
    builder.depthStencilState.depthWriteEnable = choices.depthWrite ? VK_TRUE : VK_FALSE;
    // Equal depth passes too, so something drawn exactly at the far depth still shows over a
    // buffer cleared to that value.
    builder.depthStencilState.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    builder.depthStencilState.depthBoundsTestEnable = VK_FALSE;
    builder.depthStencilState.minDepthBounds = 0.0f;
    builder.depthStencilState.maxDepthBounds = 1.0f;
    builder.depthStencilState.stencilTestEnable = VK_FALSE;
}

void set_standard_viewport(VkCommandBuffer commands, VkExtent2D extent)
{
    // Depth z is stored as 0.1 + 0.9 * z, so 0.5 becomes 0.55. The height is positive, so y runs
    // downwards in the framebuffer; a negative height would flip the picture and the winding that
    // culling relies on.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.1f, 1.0f};
    const VkRect2D scissor{{0, 0}, extent};
    vkCmdSetViewport(commands, 0, 1, &viewport);
    vkCmdSetScissor(commands, 0, 1, &scissor);
}
