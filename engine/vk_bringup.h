#pragma once
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <vector>

// Our own small layer that takes Vulkan from nothing to a device and a
// swapchain. Each build step either returns what it made or ends the process
// with one line naming what failed and why (fail_vk / require_vk): callers
// never receive a null handle.

struct InstanceSettings {
    const char* applicationName = "";
    uint32_t apiVersion = VK_API_VERSION_1_1;
    bool requestValidation = false; // enabled when installed, skipped when not
    bool debugMessenger = false;    // warnings and errors printed on standard output
    std::vector<const char*> requiredExtensions;
};

struct BuiltInstance {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    bool debugUtils = false; // VK_EXT_debug_utils enabled: objects may be named
};

struct SelectedDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
};

struct BuiltDevice {
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    uint32_t graphicsQueueFamily = 0;
};

// What became of a swapchain request. Only these two windows states are
// answered; every other failure ends the process like the other steps.
enum class SwapchainOutcome {
    built,
    window_minimised, // nothing to draw into until the window has a size again
    surface_lost,     // the window is gone
};

struct SwapchainRequest {
    VkExtent2D desiredExtent{}; // used when the surface leaves the size to us
    VkPresentModeKHR desiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkSwapchainKHR oldSwapchain = VK_NULL_HANDLE; // being replaced; the caller destroys it
};

struct BuiltSwapchain {
    SwapchainOutcome outcome = SwapchainOutcome::built;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    std::vector<VkImage> images;
    std::vector<VkImageView> views; // one per image, same order
};

// A loader too old or an instance extension missing ends the start with one
// line and status 2, as no driver does.
BuiltInstance build_instance(const InstanceSettings& settings);

// Whether a Vulkan driver with at least one device is there at all, asked of
// a bare instance that is destroyed again; a window's absence is found
// through the window system instead.
bool vulkan_device_present();

// A device with at least minimumApiVersion, a graphics queue family, a family
// that presents to the surface and the swapchain extension; discrete GPUs
// first, then integrated, then the rest. With no surface (a render to a file)
// a graphics queue is all it needs. When no device serves, one line naming
// each device and what it lacks, and the start ends with status 2, as it does
// with no driver at all.
SelectedDevice select_physical_device(VkInstance instance, VkSurfaceKHR surface, uint32_t minimumApiVersion);

// One queue of the lowest-numbered graphics family, which must also present
// to the surface; with no surface, no presentation and no swapchain extension.
BuiltDevice build_device(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface);

BuiltSwapchain build_swapchain(VkPhysicalDevice physicalDevice, VkDevice device, VkSurfaceKHR surface,
                               const SwapchainRequest& request);

// A window the GPU cannot make images of (wider or taller than its largest 2D
// image) ends the start-up with a line giving the size and the limit.
void require_window_fits(VkExtent2D windowExtent, uint32_t maxImageDimension);
// The same for a render's picture, with the command-line option to change.
void require_picture_fits(VkExtent2D pictureExtent, uint32_t maxImageDimension);

// Looked up when called; nothing happens when the loader has no such function.
void destroy_debug_messenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger);

// The choices the builders make, kept free of any device so they can be checked on their own.
VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& offered);
VkPresentModeKHR choose_present_mode(const std::vector<VkPresentModeKHR>& offered, VkPresentModeKHR desired);
// The surface's own size when it has one, else `desired` within its limits.
VkExtent2D choose_swapchain_extent(VkExtent2D desired, const VkSurfaceCapabilitiesKHR& capabilities);
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities);
int device_type_rank(VkPhysicalDeviceType type); // lower is preferred
std::optional<uint32_t> lowest_graphics_family(const std::vector<VkQueueFamilyProperties>& families);
