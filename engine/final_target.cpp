/*
 * Gives a windowless render its own colour image and copies each finished frame into memory the
 * CPU can read. init_final_target creates one image and, for each frame slot, a readback buffer
 * that stays mapped until cleanup. For each frame, record_final_copy adds the copy to the command
 * buffer before end_final_frame submits it, and final_picture waits for that slot's fence and
 * returns a pointer to the pixels.
 */
#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"
#include "engine/startup_failure.h"
#include "engine/vk_structs.h"

namespace {

constexpr VkDeviceSize bytes_per_pixel = 4;
// Both features are needed: the image is drawn into as a colour attachment and then read as the
// source of a copy.
constexpr VkFormatFeatureFlags final_target_features =
    VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT;

// The swapchain's own preference (choose_surface_format), so that a render's
// picture is encoded exactly as the show's window shows it.
VkFormat choose_final_format(VkPhysicalDevice physicalDevice)
{
    for (const VkFormat format : {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R8G8B8A8_SRGB}) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
        // Comparing with the whole mask demands both bits; a plain non-zero test would accept a
        // format with just one.
        if ((properties.optimalTilingFeatures & final_target_features) == final_target_features) {
            return format;
        }
    }
    fail_startup("Start-up stopped: the GPU cannot draw into an sRGB image and copy it out");
}

} // namespace

void VkEngine::init_final_target()
{
    finalTarget.format = choose_final_format(physicalDevice);

    const VkImageCreateInfo imageInfo = image_2d_info(
        finalTarget.format, windowExtent, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    AllocatedImage image;
    require_vk(gpu_create_image(allocator, imageInfo, AllocationRequest{MemoryUsage::gpu_only}, &image),
               "Could not create the final image");
    finalTarget.image = image.image;
    finalTarget.allocation = image.allocation;
    const VkImageViewCreateInfo viewInfo =
        image_view_2d_info(finalTarget.image, finalTarget.format, VK_IMAGE_ASPECT_COLOR_BIT);
    check_vk(vkCreateImageView(device, &viewInfo, nullptr, &finalTarget.view));

    // Widening the width first makes the whole product 64-bit, so a large picture cannot wrap. A
    // 1920 by 1080 picture needs 8,294,400 bytes per slot.
    const VkDeviceSize size = VkDeviceSize{windowExtent.width} * windowExtent.height * bytes_per_pixel;
    for (int slot = 0; slot < frame_slot_count; ++slot) {
        AllocatedBuffer& readback = finalTarget.readback[slot];
        require_vk(gpu_create_buffer(allocator, buffer_info(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT),
                                     AllocationRequest{MemoryUsage::cpu_only}, &readback),
                   "Could not create a buffer the picture is read back through");
        // Mapped once and kept, so final_picture can hand out the pointer without mapping anything
        // per frame.
        void* mapped = nullptr;
        check_vk(gpu_map(allocator, readback.allocation, &mapped));
        finalTarget.pixels[slot] = static_cast<const uint8_t*>(mapped);
    }

    // Each buffer is unmapped before it is destroyed, which leaves the pointers in
    // finalTarget.pixels dangling. The view goes before the image it refers to.
    cleanupQueue.push([this] {
        for (AllocatedBuffer& readback : finalTarget.readback) {
            gpu_unmap(allocator, readback.allocation);
            gpu_destroy_buffer(allocator, readback);
        }
        destroy_reported("image view", vkDestroyImageView, device, finalTarget.view);
        gpu_destroy_image(allocator, AllocatedImage{finalTarget.image, finalTarget.allocation});
    });
}

// Recorded after the final pass, which leaves the picture ready for the copy;
// the fence the frame is waited on then makes it visible to the host.
void VkEngine::record_final_copy(VkCommandBuffer commandBuffer)
{
    // Uses the slot of the frame being recorded, so this must run before end_final_frame advances
    // frameCount.
    const VkBuffer readback = finalTarget.readback[frame_slot(frameCount)].buffer;
    // The zeroed buffer offset, row length and image height mean the pixels start at byte 0 and
    // rows are tightly packed, which matches the buffer size computed in init_final_target.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {windowExtent.width, windowExtent.height, 1};
    // The image must already be in the transfer source layout when this command executes.
    vkCmdCopyImageToBuffer(commandBuffer, finalTarget.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback, 1,
                           &region);

    // A fence alone does not make transfer writes available to host reads; this barrier does, for
    // the whole buffer.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readback;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                         &toHost, 0, nullptr);
}

// Call it once the frame has been submitted: between begin_final_frame and end_final_frame the
// slot's fence is unsignalled with nothing to signal it, and the wait would time out and abort.
// The pixels are not copied, so they must be used before a later frame in the same slot overwrites
// them.
FinalPicture VkEngine::final_picture(int32_t frame) const
{
    const int slot = frame_slot(frame);
    check_vk(vkWaitForFences(device, 1, &frames[slot].renderFence, VK_TRUE, render_fence_timeout_ns));
    // The last field tells the reader whether the bytes run blue, green, red or red, green, blue.
    return FinalPicture{finalTarget.pixels[slot], windowExtent.width, windowExtent.height,
                        finalTarget.format == VK_FORMAT_B8G8R8A8_SRGB};
}
