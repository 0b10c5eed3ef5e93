#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"

// The window changed size (or the presentation engine asked for a new
// swapchain): everything sized by the window is made again at its new size.
// Render passes, pipelines and descriptor sets stay; offscreenRemade tells
// the scene to point its post-process set at the new offscreen image. A minimised window is left alone and
// tried again at the next frame; a window that is gone is reported through
// windowLost.
void VkEngine::recreate_swapchain()
{
    check_vk(vkDeviceWaitIdle(device));
    const BuiltSwapchain built = request_swapchain();
    if (built.outcome == SwapchainOutcome::surface_lost) {
        windowLost = true;
        return;
    }
    if (built.outcome == SwapchainOutcome::window_minimised) {
        return;
    }
    if (built.format != swapchainFormat) {
        // The render pass was made for the first format; no window system
        // we know changes it, so this is not worth a rebuild of the passes.
        fail_vk("The window's image format changed while playing");
    }

    destroy_framebuffers();
    destroy_depth_image();
    destroy_offscreen_targets();
    destroy_reported("swapchain", vkDestroySwapchainKHR, device, swapchain);

    use_swapchain(built);
    create_depth_image();
    create_offscreen_targets();
    create_framebuffers();
    offscreenRemade = true;
    swapchainOutdated = false;
}
