/*
 * Brings a decoded picture into a sampled GPU image in two steps. stage_picture checks the size,
 * finishes a deferred decode, and starts copying the pixels into a mapped staging buffer on
 * another thread. upload_staged_picture waits for that copy, then records the transfer into a new
 * image. A failure in the first step travels inside the StagedPicture and is printed only by the
 * second. The engine supplies the allocator, the one-shot submission and the cleanup queue.
 */
#include "engine/vkutil/image_loading.h"

#include "engine/check_vk.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace vkutil {

namespace {

// Four bytes a pixel, matching the factor in rgba8_image_size; sampling converts the sRGB colours
// to linear.
constexpr VkFormat texture_format = VK_FORMAT_R8G8B8A8_SRGB;

VkImageMemoryBarrier layout_barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags source_access,
                                    VkAccessFlags destination_access)
{
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = source_access;
    barrier.dstAccessMask = destination_access;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Equal source and destination families mean that no queue ownership transfer takes place.
    barrier.srcQueueFamilyIndex = 0;
    barrier.dstQueueFamilyIndex = 0;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

void record_upload(VkCommandBuffer commands, VkBuffer staging, VkImage image, VkExtent3D extent)
{
    // The image holds nothing worth keeping, so the old layout is undefined and there is no
    // earlier access to wait for.
    const VkImageMemoryBarrier to_transfer = layout_barrier(
        image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &to_transfer);

    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Zero row length and height tell Vulkan that the rows are tightly packed, as the staging copy
    // lays them out.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = extent;
    vkCmdCopyBufferToImage(commands, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

    // Makes the copied texels visible to fragment shaders; a read in an earlier shader stage would
    // not be covered by this barrier.
    const VkImageMemoryBarrier to_shader_read =
        layout_barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                       VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &to_shader_read);
}

bool report_failure(const char* file, const std::string& reason = "")
{
    std::printf("Failed to load texture file %s%s%s\n", file, reason.empty() ? "" : ": ", reason.c_str());
    std::fflush(stdout);
    return false;
}

} // namespace

int32_t rgba8_image_size(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000, beyond int32_t, and so gives
    // 0, which callers treat as a failure.
    const int64_t size = int64_t(width) * int64_t(height) * 4;
    return size > std::numeric_limits<int32_t>::max() ? 0 : int32_t(size);
}

std::string image_size_refusal(int width, int height, uint32_t largestSide)
{
    // The 64-bit comparison keeps a negative side from turning into a huge unsigned number; such a
    // size passes here and is refused by rgba8_image_size. A side equal to the limit is accepted.
    if (width <= int64_t(largestSide) && height <= int64_t(largestSide)) {
        return "";
    }
    const std::string limit = std::to_string(largestSide);
    return std::to_string(width) + " x " + std::to_string(height) + " pixels, larger than the GPU's largest image (" +
           limit + " x " + limit + ")";
}

StagedPicture stage_picture(VkEngine& engine, const char* file, DecodedPicture picture)
{
    StagedPicture staged;
    staged.file = file;
    if (!picture.headerRead) {
        staged.failed = true;
        return staged;
    }
    const uint32_t largest_side = engine.deviceProperties.limits.maxImageDimension2D;
    staged.refusal = image_size_refusal(picture.width, picture.height, largest_side);
    if (!staged.refusal.empty()) {
        staged.failed = true;
        return staged;
    }
    // The size check above comes first, so an oversized picture is refused before its pixels are
    // decoded.
    if (picture.deferred) {
        picture = decode_picture(file, largest_side);
    }
    const int32_t image_size = rgba8_image_size(picture.width, picture.height);
    // Catches a failed decode as well as a size that is empty or too large, before any buffer is
    // made.
    if (!picture.pixels || image_size == 0) {
        staged.failed = true;
        return staged;
    }
    staged.width = picture.width;
    staged.height = picture.height;
    staged.pixels = std::move(picture.pixels);

    const VkBufferCreateInfo staging_info = buffer_info(VkDeviceSize(image_size), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    check_vk(
        gpu_create_buffer(engine.allocator, staging_info, AllocationRequest{MemoryUsage::cpu_only}, &staged.staging));
    void* mapped = nullptr;
    check_vk(gpu_map(engine.allocator, staged.staging.allocation, &mapped));
    // The thread holds raw pointers to the mapping and the pixels, so both must stay valid until
    // `copied` has been waited for.
    staged.copied = std::async(std::launch::async, [mapped, source = staged.pixels.get(), image_size] {
        std::memcpy(mapped, source, size_t(image_size));
    });
    return staged;
}

bool upload_staged_picture(VkEngine& engine, StagedPicture staged, AllocatedImage& outImage,
                           const PictureInspector& inspect)
{
    const char* file = staged.file.c_str();
    if (staged.failed) {
        return report_failure(file, staged.refusal);
    }
    // Must come before the unmap and the release of the pixels, which the copying thread may still
    // be using.
    staged.copied.get();
    gpu_unmap(engine.allocator, staged.staging.allocation);
    // The last chance to read the decoded pixels on the CPU, as they are freed right after.
    if (inspect) {
        inspect(staged.pixels.get(), uint32_t(staged.width), uint32_t(staged.height));
    }
    staged.pixels.reset();

    const VkImageCreateInfo image_info =
        image_2d_info(texture_format, VkExtent2D{uint32_t(staged.width), uint32_t(staged.height)},
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    const VkExtent3D extent = image_info.extent;
    AllocatedImage image;
    // An image that was not made must never be copied into or viewed.
    check_vk(gpu_create_image(engine.allocator, image_info, AllocationRequest{MemoryUsage::gpu_only}, &image));

    // The callback borrows local variables and the staging buffer is destroyed below, so the GPU
    // work must be finished when this call returns.
    engine.submit_one_shot(
        [&](VkCommandBuffer commands) { record_upload(commands, staged.staging.buffer, image.image, extent); });

    GpuAllocator allocator = engine.allocator;
    // Captured by value, because the queue runs this long after the local variables are gone.
    engine.cleanupQueue.push([allocator, image]() { gpu_destroy_image(allocator, image); });
    gpu_destroy_buffer(engine.allocator, staged.staging);

    std::printf("Texture loaded successfully %s\n", file);
    std::fflush(stdout);
    // Written only on success; after a reported failure the caller's image is unchanged.
    outImage = image;
    return true;
}

} // namespace vkutil
