/*
 * Checks the choices made while Vulkan is brought up: surface format, present mode, swapchain size
 * and image count, device type and queue family. Each chooser gets hand-made values in place of a
 * driver's answers, so the cases need neither a device nor a window.
 */
#include "engine/vk_bringup.h"

#include <gtest/gtest.h>

namespace {

constexpr VkColorSpaceKHR nonlinear = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

VkSurfaceCapabilitiesKHR capabilities(uint32_t minCount, uint32_t maxCount, VkExtent2D minExtent, VkExtent2D maxExtent)
{
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = minCount;
    caps.maxImageCount = maxCount;
    caps.minImageExtent = minExtent;
    caps.maxImageExtent = maxExtent;
    caps.currentExtent = {UINT32_MAX, UINT32_MAX}; // the size is ours to choose
    return caps;
}

} // namespace

TEST(SwapchainFormat, PrefersSrgbBgraThenRgbaElseTheFirstOffered)
{
    struct Case {
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR expected;
    };
    // The first case offers BGRA second and still expects it, so preference beats the offered
    // order. In the second the BGRA format is not sRGB, so RGBA wins.
    const Case cases[] = {
        {{{VK_FORMAT_R8G8B8A8_SRGB, nonlinear}, {VK_FORMAT_B8G8R8A8_SRGB, nonlinear}},
         {VK_FORMAT_B8G8R8A8_SRGB, nonlinear}},
        {{{VK_FORMAT_B8G8R8A8_UNORM, nonlinear}, {VK_FORMAT_R8G8B8A8_SRGB, nonlinear}},
         {VK_FORMAT_R8G8B8A8_SRGB, nonlinear}},
        // the right format in another colour space does not count
        {{{VK_FORMAT_A2B10G10R10_UNORM_PACK32, nonlinear},
          {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT}},
         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, nonlinear}},
    };
    for (const Case& c : cases) {
        const VkSurfaceFormatKHR chosen = choose_surface_format(c.offered);
        EXPECT_EQ(chosen.format, c.expected.format);
        EXPECT_EQ(chosen.colorSpace, c.expected.colorSpace);
    }
}

TEST(SwapchainPresentMode, ImmediateWhenOfferedElseFifo)
{
    EXPECT_EQ(
        choose_present_mode({VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR),
        VK_PRESENT_MODE_IMMEDIATE_KHR);
    // Mailbox stands first but was not asked for. FIFO is the fallback because Vulkan requires it
    // wherever a surface can be presented to.
    EXPECT_EQ(
        choose_present_mode({VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR),
        VK_PRESENT_MODE_FIFO_KHR);
}

TEST(SwapchainSize, ExtentClampedAndOneImageMoreThanTheMinimum)
{
    struct Case {
        VkSurfaceCapabilitiesKHR caps;
        VkExtent2D desired;
        VkExtent2D expectedExtent;
        uint32_t expectedCount;
    };
    // The count is the minimum plus one, held to the maximum: 2 gives 3, 3 would give 4 but stops
    // at 3, and 1 gives 2. Each side of the size is clamped on its own: in the last row the width
    // 10 rises to 100 and the height 5000 falls to 4096.
    const Case cases[] = {
        {capabilities(2, 8, {1, 1}, {4096, 4096}), {1700, 900}, {1700, 900}, 3},
        {capabilities(3, 3, {800, 600}, {800, 600}), {1700, 900}, {800, 600}, 3},   // fixed window size; count capped
        {capabilities(1, 0, {100, 100}, {4096, 4096}), {10, 5000}, {100, 4096}, 2}, // 0: no upper count
    };
    for (const Case& c : cases) {
        const VkExtent2D extent = choose_swapchain_extent(c.desired, c.caps);
        EXPECT_EQ(extent.width, c.expectedExtent.width);
        EXPECT_EQ(extent.height, c.expectedExtent.height);
        EXPECT_EQ(choose_image_count(c.caps), c.expectedCount);
    }
}

TEST(SwapchainSize, AWindowsOwnSizeWinsOverTheConfiguredOne)
{
    VkSurfaceCapabilitiesKHR caps = capabilities(2, 8, {1, 1}, {4096, 4096});
    // The size 0 x 0 must come back as it is, not raised to the minimum of 1 x 1.
    for (const VkExtent2D windowSize : {VkExtent2D{640, 480}, VkExtent2D{2000, 100}, VkExtent2D{0, 0}}) {
        caps.currentExtent = windowSize; // resized by the user, or minimised
        const VkExtent2D extent = choose_swapchain_extent({1700, 900}, caps);
        EXPECT_EQ(extent.width, windowSize.width);
        EXPECT_EQ(extent.height, windowSize.height);
    }
}

TEST(DeviceChoice, DiscreteBeforeIntegratedBeforeTheRest)
{
    // A lower rank is preferred. The order among the remaining types is left open.
    EXPECT_LT(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU),
              device_type_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU));
    for (VkPhysicalDeviceType other :
         {VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_OTHER}) {
        EXPECT_LT(device_type_rank(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), device_type_rank(other));
    }
}

TEST(DeviceChoice, GraphicsQueueIsTheLowestFamilyWithGraphics)
{
    const auto family = [](VkQueueFlags flags, uint32_t count) {
        VkQueueFamilyProperties properties{};
        properties.queueFlags = flags;
        properties.queueCount = count;
        return properties;
    };
    // Families 1 and 2 both have graphics; 1 wins although 2 has more queues and compute as well.
    EXPECT_EQ(lowest_graphics_family({family(VK_QUEUE_TRANSFER_BIT, 1), family(VK_QUEUE_GRAPHICS_BIT, 1),
                                      family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT, 4)}),
              1u);
    // A family with the graphics flag but no queues is passed over.
    EXPECT_EQ(lowest_graphics_family({family(VK_QUEUE_GRAPHICS_BIT, 0), family(VK_QUEUE_GRAPHICS_BIT, 1)}), 1u);
    EXPECT_FALSE(lowest_graphics_family({family(VK_QUEUE_COMPUTE_BIT, 2)}).has_value());
}
