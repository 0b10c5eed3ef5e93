/*
 * Brings up the Vulkan instance, device, memory allocator, swapchain and depth image, for a window
 * or for rendering without one. Both init_gpu and init_gpu_without_window store the instance and
 * debug messenger, then meet in init_device. init_swapchain has to follow, because it reads the
 * device limits stored there, and the size it settles in windowExtent feeds the depth image. The
 * swapchain and depth image register callbacks in cleanupQueue; the instance, surface, device and
 * allocator do not, and VkEngine::cleanup destroys them after the queue is flushed.
 */
#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"
#include "engine/startup_failure.h"
#include "engine/vk_bringup.h"
#include "engine/vk_structs.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cinttypes>
#include <cstdio>

namespace {

// Shared by both start-up paths, so a windowless run asks for the same API version, validation and
// messenger as a windowed one; only init_gpu adds extensions.
InstanceSettings engine_instance_settings()
{
    InstanceSettings settings;
    settings.applicationName = "Vurno Vulkan Application";
    settings.apiVersion = VK_API_VERSION_1_1;
    settings.requestValidation = true;
    settings.debugMessenger = true;
    return settings;
}

} // namespace

void VkEngine::init_gpu()
{
    uint32_t windowExtensionCount = 0;
    const char** windowExtensions = glfwGetRequiredInstanceExtensions(&windowExtensionCount);
    if (windowExtensions == nullptr) {
        // No driver that can show a picture in a window: the machine's lack, not a failed call.
        fail_without_gpu("Could not create the Vulkan instance: the window system offers no Vulkan surface support");
    }
    InstanceSettings settings = engine_instance_settings();
    // The array belongs to GLFW and must not be freed here; assign copies its pointers into the
    // settings.
    settings.requiredExtensions.assign(windowExtensions, windowExtensions + windowExtensionCount);
    const BuiltInstance builtInstance = build_instance(settings);
    instance = builtInstance.instance;
    debugMessenger = builtInstance.debugMessenger;

    // The surface has to exist before init_device, which passes it to both device selection and
    // device creation.
    require_vk(glfwCreateWindowSurface(instance, window, nullptr, &surface), "Could not create the window surface");
    init_device(builtInstance.debugUtils);
}

// A render draws into images of its own: no window-system extension, no
// surface, and any device with a graphics queue.
void VkEngine::init_gpu_without_window()
{
    const BuiltInstance builtInstance = build_instance(engine_instance_settings());
    instance = builtInstance.instance;
    debugMessenger = builtInstance.debugMessenger;
    init_device(builtInstance.debugUtils);
}

void VkEngine::init_device(bool debugUtils)
{
    // The version matches the one requested for the instance in engine_instance_settings.
    const SelectedDevice selected = select_physical_device(instance, surface, VK_API_VERSION_1_1);
    physicalDevice = selected.physicalDevice;
    const BuiltDevice builtDevice = build_device(physicalDevice, surface);
    device = builtDevice.device;
    deviceProperties = selected.properties;

    // align_uniform_size later rounds uniform records up to this same limit.
    std::printf("The GPU has a minimum buffer alignment of %" PRIu64 "\n",
                static_cast<uint64_t>(deviceProperties.limits.minUniformBufferOffsetAlignment));
    std::fflush(stdout);

    graphicsQueue = builtDevice.graphicsQueue;
    graphicsQueueFamily = builtDevice.graphicsQueueFamily;

    // Comes after the handles above are stored, since the allocator is built from the instance,
    // the physical device and the device.
    require_vk(create_gpu_allocator(instance, physicalDevice, device, &allocator, debugUtils),
               "Could not create the GPU memory allocator");
}

void VkEngine::init_swapchain()
{
    // Checked before anything is created, because the swapchain and depth images take their size
    // from windowExtent.
    require_window_fits(windowExtent, deviceProperties.limits.maxImageDimension2D);
    const BuiltSwapchain built = request_swapchain();
    // At start-up there is no earlier swapchain to fall back on, so every outcome but built ends
    // the program.
    if (built.outcome != SwapchainOutcome::built) {
        fail_vk("Could not create the swapchain: the window has no size or is gone");
    }
    use_swapchain(built);
    // The callbacks read the members when they run: a swapchain re-created
    // for a new window size is destroyed in the same place as the first.
    cleanupQueue.push([this] { destroy_reported("swapchain", vkDestroySwapchainKHR, device, swapchain); });
    // Must follow use_swapchain, which may change windowExtent; a depth image made earlier could
    // differ in size from the colour images. Being registered later, it is also destroyed before
    // the swapchain.
    init_depth_image();
}

void VkEngine::init_depth_image()
{
    depthFormat = VK_FORMAT_D32_SFLOAT;
    create_depth_image();
    // Goes through the members, so it destroys whichever depth image is current at the flush.
    cleanupQueue.push([this] { destroy_depth_image(); });
}

// Changes no member: the result takes effect only when the caller checks its outcome and hands it
// to use_swapchain.
BuiltSwapchain VkEngine::request_swapchain() const
{
    SwapchainRequest request;
    request.desiredExtent = windowExtent;
    request.desiredPresentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    // Handing over the current swapchain lets the driver reuse its resources. Vulkan retires the
    // old one but does not destroy it, so its handle still has to be destroyed.
    request.oldSwapchain = swapchain;
    return build_swapchain(physicalDevice, device, surface, request);
}

// Overwrites the handles without destroying the previous ones, so a caller replacing a swapchain
// must deal with the old swapchain and views itself.
void VkEngine::use_swapchain(const BuiltSwapchain& built)
{
    swapchain = built.swapchain;
    swapchainImages = built.images;
    swapchainImageViews = built.views;
    swapchainFormat = built.format;
    // Every target, viewport and the camera's aspect follow the size the
    // window really has, which a window manager may have changed.
    windowExtent = built.extent;
}

// Needs depthFormat and the final windowExtent to be set, and overwrites depthImage and
// depthImageView without releasing what they held.
void VkEngine::create_depth_image()
{
    const VkImageCreateInfo imageInfo =
        image_2d_info(depthFormat, windowExtent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    const AllocationRequest request{MemoryUsage::gpu_only, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT};
    require_vk(gpu_create_image(allocator, imageInfo, request, &depthImage), "Could not create the depth image");

    const VkImageViewCreateInfo viewInfo = image_view_2d_info(depthImage.image, depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT);
    check_vk(vkCreateImageView(device, &viewInfo, nullptr, &depthImageView));
}

void VkEngine::destroy_depth_image()
{
    // The view refers to the image, so it goes first.
    destroy_reported("image view", vkDestroyImageView, device, depthImageView);
    gpu_destroy_image(allocator, depthImage);
}
