#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"
#include "engine/vk_structs.h"

namespace {

// sRGB-encoded, so dark tones keep their precision in 8 bits; the device
// encodes on write and decodes on read, cheaper than doing it in the shaders.
constexpr VkFormat offscreen_color_format = VK_FORMAT_R8G8B8A8_SRGB;

struct RenderPassDescription {
    VkAttachmentDescription attachments[2]{};
    VkAttachmentReference colorReference{};
    VkAttachmentReference depthReference{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDependency dependencies[2]{};
};

// One graphics subpass: colour attachment 0 and depth attachment 1.
VkRenderPass create_render_pass(VkDevice device, const RenderPassDescription& description)
{
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &description.colorReference;
    subpass.pDepthStencilAttachment = &description.depthReference;

    VkRenderPassCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 2;
    info.pAttachments = description.attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = description.dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    check_vk(vkCreateRenderPass(device, &info, nullptr, &renderPass));
    return renderPass;
}

VkFramebuffer create_framebuffer(VkDevice device, VkRenderPass renderPass, VkImageView color, VkImageView depth,
                                 VkExtent2D extent)
{
    const VkImageView attachments[] = {color, depth};
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = 2;
    info.pAttachments = attachments;
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    check_vk(vkCreateFramebuffer(device, &info, nullptr, &framebuffer));
    return framebuffer;
}

OffscreenAttachment create_offscreen_image(GpuAllocator allocator, VkFormat format, VkExtent2D extent,
                                           VkImageUsageFlags usage, const char* what)
{
    const VkImageCreateInfo imageInfo = image_2d_info(format, extent, usage);
    const AllocationRequest request{MemoryUsage::gpu_only, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    AllocatedImage image;
    require_vk(gpu_create_image(allocator, imageInfo, request, &image), what);
    return OffscreenAttachment{image.image, image.allocation};
}

void create_attachment_view(VkDevice device, OffscreenAttachment& attachment, VkFormat format,
                            VkImageAspectFlags aspect)
{
    const VkImageViewCreateInfo viewInfo = image_view_2d_info(attachment.image, format, aspect);
    check_vk(vkCreateImageView(device, &viewInfo, nullptr, &attachment.view));
}

void destroy_offscreen_attachments(VkDevice device, GpuAllocator allocator, const OffscreenPass& pass)
{
    destroy_reported("image view", vkDestroyImageView, device, pass.color.view);
    destroy_reported("image view", vkDestroyImageView, device, pass.depth.view);
    gpu_destroy_image(allocator, AllocatedImage{pass.color.image, pass.color.allocation});
    gpu_destroy_image(allocator, AllocatedImage{pass.depth.image, pass.depth.allocation});
}

constexpr VkPipelineStageFlags depthStages =
    VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// The last pass of a frame, into the swapchain image or a render's own:
// its colour target ending in `finalLayout`, and a depth buffer. Neither is
// cleared: the post-process regions cover every pixel once, and their
// triangle never tests nor writes depth, so the depth is not kept either
// (each clear cost the software driver a pass over the whole window).
RenderPassDescription final_pass_attachments(VkFormat colorFormat, VkImageLayout finalLayout, VkFormat depthFormat)
{
    RenderPassDescription description;
    description.attachments[0] =
        cleared_attachment(colorFormat, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE, finalLayout);
    description.attachments[1] =
        cleared_attachment(depthFormat, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    for (VkAttachmentDescription& attachment : description.attachments) {
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    }
    description.colorReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    return description;
}

// The final pass, then the offscreen pass drawn before it; the final pass is
// destroyed after the offscreen one.
void create_final_pass(VkEngine& engine, const RenderPassDescription& description)
{
    engine.renderPass = create_render_pass(engine.device, description);

    engine.generateOfflineRenderPass();

    engine.cleanupQueue.push([device = engine.device, renderPass = engine.renderPass] {
        destroy_reported("render pass", vkDestroyRenderPass, device, renderPass);
    });
}

} // namespace

void VkEngine::init_default_renderpass()
{
    RenderPassDescription description =
        final_pass_attachments(swapchainFormat, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, depthFormat);
    description.dependencies[0] = {VK_SUBPASS_EXTERNAL,
                                   0,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   0,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                   0};
    // Both frame slots share the depth image: the previous frame's use of it
    // comes before this frame's (its load, unkept contents, counts as a write).
    description.dependencies[1] = {VK_SUBPASS_EXTERNAL,
                                   0,
                                   depthStages,
                                   depthStages,
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   0};
    create_final_pass(*this, description);
}

// A render's final pass: as the show's, but its picture is left ready to be
// copied out rather than presented.
void VkEngine::init_final_renderpass()
{
    RenderPassDescription description =
        final_pass_attachments(finalTarget.format, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, depthFormat);
    // The previous frame's copy has read the picture, and its depth writes
    // are done, before this frame draws over both.
    description.dependencies[0] = {VK_SUBPASS_EXTERNAL,
                                   0,
                                   VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                       depthStages,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | depthStages,
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   0};
    // The picture is written before the copy reads it.
    description.dependencies[1] = {0,
                                   VK_SUBPASS_EXTERNAL,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   VK_PIPELINE_STAGE_TRANSFER_BIT,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                   VK_ACCESS_TRANSFER_READ_BIT,
                                   0};
    create_final_pass(*this, description);
}

void VkEngine::generateOfflineRenderPass()
{
    OffscreenPass& pass = offscreenPasses.emplace_back();

    // The colour image stays in GENERAL: drawn here, then sampled by the
    // post-process pass without a layout transition.
    RenderPassDescription description;
    description.attachments[0] = cleared_attachment(offscreen_color_format, VK_ATTACHMENT_STORE_OP_STORE,
                                                    VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_IMAGE_LAYOUT_GENERAL);
    description.attachments[1] =
        cleared_attachment(depthFormat, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    description.colorReference = {0, VK_IMAGE_LAYOUT_GENERAL};
    // Write only after the previous frame's post-process reads and, as both
    // frame slots share the depth image, after its depth tests and writes;
    // make the colour writes visible to this frame's post-process reads.
    description.dependencies[0] = {VK_SUBPASS_EXTERNAL,
                                   0,
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                       VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                       VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                   VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   VK_DEPENDENCY_BY_REGION_BIT};
    description.dependencies[1] = {0,
                                   VK_SUBPASS_EXTERNAL,
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                   VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                   VK_ACCESS_SHADER_READ_BIT,
                                   VK_DEPENDENCY_BY_REGION_BIT};
    pass.renderPass = create_render_pass(device, description);
    create_offscreen_targets();

    // Reads the record when it runs, so targets re-created at a new window
    // size are the ones destroyed.
    cleanupQueue.push([this] {
        const OffscreenPass& last = offscreenPasses.back();
        destroy_offscreen_attachments(device, allocator, last);
        destroy_reported("render pass", vkDestroyRenderPass, device, last.renderPass);
        destroy_reported("framebuffer", vkDestroyFramebuffer, device, last.framebuffer);
    });
}

// The size-dependent part of the offscreen pass: its two images, their views
// and its framebuffer, at the current window size.
void VkEngine::create_offscreen_targets()
{
    OffscreenPass& pass = offscreenPasses.back();
    pass.width = static_cast<int32_t>(windowExtent.width);
    pass.height = static_cast<int32_t>(windowExtent.height);

    pass.color = create_offscreen_image(allocator, offscreen_color_format, windowExtent,
                                        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                        "Could not create the offscreen colour image");
    gpu_set_allocation_name(allocator, pass.color.allocation, "offscreenPass.color.image");
    create_attachment_view(device, pass.color, offscreen_color_format, VK_IMAGE_ASPECT_COLOR_BIT);
    pass.depth =
        create_offscreen_image(allocator, depthFormat, windowExtent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                               "Could not create the offscreen depth image");
    create_attachment_view(device, pass.depth, depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT);
    pass.framebuffer = create_framebuffer(device, pass.renderPass, pass.color.view, pass.depth.view, windowExtent);
}

void VkEngine::destroy_offscreen_targets()
{
    const OffscreenPass& pass = offscreenPasses.back();
    destroy_offscreen_attachments(device, allocator, pass);
    destroy_reported("framebuffer", vkDestroyFramebuffer, device, pass.framebuffer);
}

void VkEngine::init_framebuffers()
{
    create_framebuffers();
    cleanupQueue.push([this] { destroy_framebuffers(); });
}

void VkEngine::create_framebuffers()
{
    framebuffers.assign(swapchainImages.size(), VK_NULL_HANDLE);
    for (size_t i = 0; i < swapchainImages.size(); ++i) {
        framebuffers[i] = create_framebuffer(device, renderPass, swapchainImageViews[i], depthImageView, windowExtent);
    }
}

// Newest first, like the rest of the clean-up; each swapchain view goes
// with its framebuffer.
void VkEngine::destroy_framebuffers()
{
    for (size_t i = framebuffers.size(); i-- > 0;) {
        destroy_reported("framebuffer", vkDestroyFramebuffer, device, framebuffers[i]);
        destroy_reported("image view", vkDestroyImageView, device, swapchainImageViews[i]);
    }
}

// The one framebuffer of a render: the final target and the depth image.
void VkEngine::init_final_framebuffer()
{
    framebuffers = {create_framebuffer(device, renderPass, finalTarget.view, depthImageView, windowExtent)};
    cleanupQueue.push([device = device, framebuffer = framebuffers.front()] {
        destroy_reported("framebuffer", vkDestroyFramebuffer, device, framebuffer);
    });
}
