#pragma once
#include <vulkan/vulkan.h>

// Descriptions shared by every place that makes a plain 2D image or view.

// A buffer used by one queue family; no creation flags.
VkBufferCreateInfo buffer_info(VkDeviceSize size, VkBufferUsageFlags usage);

// One mip level, one layer, one sample, optimal tiling, exclusive, undefined layout.
VkImageCreateInfo image_2d_info(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage);

// A 2D view of the whole of a one-level, one-layer image, identity mapping.
VkImageViewCreateInfo image_view_2d_info(VkImage image, VkFormat format, VkImageAspectFlags aspect);

// An attachment cleared when its pass begins, one sample, from an undefined
// layout to `finalLayout`; the stencil is not kept.
VkAttachmentDescription cleared_attachment(VkFormat format, VkAttachmentStoreOp store, VkAttachmentLoadOp stencilLoad,
                                           VkImageLayout finalLayout);
