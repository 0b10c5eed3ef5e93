#include "engine/vk_engine.h"

#include "engine/destruction_observer.h"
#include "engine/vk_bringup.h"
#include "sync/track_store.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

void VkEngine::cleanup()
{
    if (!initialized) {
        return;
    }

    // The fence of the last submitted frame also covers every earlier
    // submission, but not the last presentation, which still waits on a
    // frame semaphore: wait for the whole device as well, since nothing may
    // be destroyed while the GPU or the presentation engine can still use it.
    const int lastSlot = frame_slot(frameCount - 1);
    vkWaitForFences(device, 1, &frames[lastSlot].renderFence, VK_TRUE, fence_timeout_ns);
    vkDeviceWaitIdle(device);

    cleanupQueue.flush();

    // A render has neither a surface nor a window.
    if (surface != VK_NULL_HANDLE) {
        destroy_reported("surface", vkDestroySurfaceKHR, instance, surface);
    }
    destroy_debug_messenger(instance, debugMessenger);
    destroy_gpu_allocator(allocator);
    vkDestroyDevice(device, nullptr);
    report_destroyed("device", device);
    vkDestroyInstance(instance, nullptr);
    report_destroyed("instance", instance);
    if (window != nullptr) {
        glfwDestroyWindow(window);
        report_destroyed("window", window);
    }
    // Its tracks go with it (a second engine in the process makes its own).
    destroy_track_device(trackDevice);
}
