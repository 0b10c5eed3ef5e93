#include "engine/vk_engine.h"

#include "engine/destruction_observer.h"
#include "engine/vk_bringup.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

void VkEngine::cleanup()
{
    if (!initialized) {
        return;
    }

    // The fence of the last submitted frame also covers every earlier
    // submission. Should it not signal in time, wait for the whole device:
    // nothing may be destroyed while the GPU can still use it.
    const int32_t lastSlot = (frameCount - 1) & 1;
    if (vkWaitForFences(device, 1, &frames[lastSlot].renderFence, VK_TRUE, 1000000000) != VK_SUCCESS) {
        vkDeviceWaitIdle(device);
    }

    cleanupQueue.flush();

    destroy_reported("surface", vkDestroySurfaceKHR, instance, surface);
    destroy_debug_messenger(instance, debugMessenger);
    destroy_gpu_allocator(allocator);
    vkDestroyDevice(device, nullptr);
    report_destroyed("device", device);
    vkDestroyInstance(instance, nullptr);
    report_destroyed("instance", instance);
    glfwDestroyWindow(window);
    report_destroyed("window", window);
}
