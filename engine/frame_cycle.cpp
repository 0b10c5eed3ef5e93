#include "engine/vk_engine.h"

#include "engine/check_vk.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::chrono::milliseconds idle_frame_time{16};

} // namespace

VkCommandBuffer VkEngine::begin_frame(uint32_t* imageIndex)
{
    if (windowLost) {
        return VK_NULL_HANDLE;
    }
    if (swapchainOutdated) {
        recreate_swapchain();
        if (swapchainOutdated) {
            // Minimised or gone: nothing to draw into, and nothing else paces
            // the loop, which would otherwise flood the lights.
            std::this_thread::sleep_for(idle_frame_time);
            return VK_NULL_HANDLE;
        }
    }

    FrameResources& frame = frames[frame_slot(frameCount)];
    check_vk(vkWaitForFences(device, 1, &frame.renderFence, VK_TRUE, fence_timeout_ns));

    const VkResult acquired =
        vkAcquireNextImageKHR(device, swapchain, fence_timeout_ns, frame.acquireSemaphore, VK_NULL_HANDLE, imageIndex);
    if (!accept_swapchain_result(acquired)) {
        return VK_NULL_HANDLE; // the slot's fence is still signalled for the next try
    }
    check_vk(vkResetFences(device, 1, &frame.renderFence));
    check_vk(vkResetCommandBuffer(frame.commandBuffer, 0));
    return frame.commandBuffer;
}

void VkEngine::end_frame(uint32_t imageIndex)
{
    FrameResources& frame = frames[frame_slot(frameCount)];
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &frame.acquireSemaphore;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.commandBuffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &frame.renderSemaphore;
    check_vk(vkQueueSubmit(graphicsQueue, 1, &submit, frame.renderFence));

    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &frame.renderSemaphore;
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &imageIndex;
    if (accept_swapchain_result(vkQueuePresentKHR(graphicsQueue, &present))) {
        frameCount += 1;
    }
}

VkCommandBuffer VkEngine::begin_final_frame()
{
    FrameResources& frame = frames[frame_slot(frameCount)];
    // The frame two before, which used this slot, is done.
    check_vk(vkWaitForFences(device, 1, &frame.renderFence, VK_TRUE, render_fence_timeout_ns));
    check_vk(vkResetFences(device, 1, &frame.renderFence));
    check_vk(vkResetCommandBuffer(frame.commandBuffer, 0));
    return frame.commandBuffer;
}

void VkEngine::end_final_frame()
{
    FrameResources& frame = frames[frame_slot(frameCount)];
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &frame.commandBuffer;
    check_vk(vkQueueSubmit(graphicsQueue, 1, &submit, frame.renderFence));
    frameCount += 1;
}

// Whether the image was acquired or presented. A swapchain that no longer
// fits the window is rebuilt before the next frame, and a lost window ends
// the run; every other failure is fatal as usual.
bool VkEngine::accept_swapchain_result(VkResult result)
{
    switch (result) {
    case VK_SUCCESS:
        return true;
    case VK_SUBOPTIMAL_KHR:
        swapchainOutdated = true;
        return true;
    case VK_ERROR_OUT_OF_DATE_KHR:
        swapchainOutdated = true;
        return false;
    case VK_ERROR_SURFACE_LOST_KHR:
        windowLost = true;
        return false;
    default:
        check_vk(result);
        return false;
    }
}
