/*
 * Fills in the Vulkan description structures for buffers, images, views and attachments. Each
 * function starts from a zeroed structure, so members it doesn't set, such as pNext and flags, are
 * null or zero. Nothing is created here; the caller passes the result on and can still change it
 * first.
 */
#include "engine/vk_structs.h"

VkBufferCreateInfo buffer_info(VkDeviceSize size, VkBufferUsageFlags usage)
{
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

VkImageCreateInfo image_2d_info(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage)
{
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    // Vulkan requires a depth of 1 for a 2D image.
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The image needs a layout transition before its first use, as record_upload does for
    // textures.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

VkImageViewCreateInfo image_view_2d_info(VkImage image, VkFormat format, VkImageAspectFlags aspect)
{
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    // The order is aspect, first level, level count, first layer, layer count.
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    return info;
}

VkAttachmentDescription cleared_attachment(VkFormat format, VkAttachmentStoreOp store, VkAttachmentLoadOp stencilLoad,
                                           VkImageLayout finalLayout)
{
    VkAttachmentDescription description{};
    description.format = format;
    description.samples = VK_SAMPLE_COUNT_1_BIT;
    description.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    description.storeOp = store;
    description.stencilLoadOp = stencilLoad;
    description.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Discarding the old contents is harmless because the load operation clears colour or depth
    // anyway.
    description.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    description.finalLayout = finalLayout;
    return description;
}
