/*
 * Turns the lists and limits a surface or device reports into single choices, calling no Vulkan
 * function and keeping no state. The functions don't depend on each other, so their order is free.
 * A search without a match ends in a fallback value or an empty optional.
 */
#include "engine/vk_bringup.h"

#include <algorithm>

VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& offered)
{
    const VkSurfaceFormatKHR preferred[] = {
        {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
        {VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR},
    };
    // Preferences form the outer loop, so B8G8R8A8 wins even when R8G8B8A8 is offered before it.
    for (const VkSurfaceFormatKHR& wanted : preferred) {
        for (const VkSurfaceFormatKHR& format : offered) {
            if (format.format == wanted.format && format.colorSpace == wanted.colorSpace) {
                return format;
            }
        }
    }
    // An empty list gives a zeroed format, VK_FORMAT_UNDEFINED, which the caller must not build
    // with.
    return offered.empty() ? VkSurfaceFormatKHR{} : offered.front();
}

VkPresentModeKHR choose_present_mode(const std::vector<VkPresentModeKHR>& offered, VkPresentModeKHR desired)
{
    // FIFO is the one mode every surface must offer.
    const bool available = std::find(offered.begin(), offered.end(), desired) != offered.end();
    return available ? desired : VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D choose_swapchain_extent(VkExtent2D desired, const VkSurfaceCapabilitiesKHR& capabilities)
{
    // A window surface (X11, Windows) must be drawn at its own size, which
    // changes when the window is resized; 0xFFFFFFFF leaves the choice to us.
    if (capabilities.currentExtent.width != UINT32_MAX) {
        return capabilities.currentExtent;
    }
    // Each side is clamped alone: 1700 x 900 with a maximum of 1024 x 1024 becomes 1024 x 900.
    return {
        std::clamp(desired.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
        std::clamp(desired.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height),
    };
}

uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities)
{
    // One above the minimum leaves a spare image to acquire: minimum 2 gives 3, but a maximum of 2
    // brings it back to 2.
    const uint32_t count = capabilities.minImageCount + 1;
    const bool capped = capabilities.maxImageCount != 0; // 0: no upper limit
    return capped ? std::min(count, capabilities.maxImageCount) : count;
}

int device_type_rank(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 1;
    default:
        return 2;
    }
}

std::optional<uint32_t> lowest_graphics_family(const std::vector<VkQueueFamilyProperties>& families)
{
    for (uint32_t i = 0; i < families.size(); ++i) {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0 && families[i].queueCount > 0) {
            return i;
        }
    }
    return std::nullopt;
}
