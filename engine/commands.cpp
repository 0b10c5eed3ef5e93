/*
 * Creates the command pools, command buffers, fences and semaphores for each frame slot, plus a
 * separate immediate set for one-off GPU work. init_commands needs the device and graphics queue
 * family from init_device, and both init methods must have run before submit_one_shot, which uses
 * the immediate buffer and fence. Each pool, fence and semaphore is registered in cleanupQueue as
 * it is made, so the flush destroys them in reverse.
 */
#include "engine/vk_engine.h"

#include "engine/check_vk.h"
#include "engine/destruction_observer.h"

namespace {

VkCommandPool create_command_pool(VkDevice device, uint32_t queueFamily, VkCommandPoolCreateFlags flags)
{
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = flags;
    info.queueFamilyIndex = queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    check_vk(vkCreateCommandPool(device, &info, nullptr, &pool));
    return pool;
}

// The buffer is never freed on its own: destroying its pool frees it.
VkCommandBuffer allocate_primary_buffer(VkDevice device, VkCommandPool pool)
{
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    check_vk(vkAllocateCommandBuffers(device, &info, &buffer));
    return buffer;
}

VkFence create_fence(VkDevice device, VkFenceCreateFlags flags)
{
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = flags;
    VkFence fence = VK_NULL_HANDLE;
    check_vk(vkCreateFence(device, &info, nullptr, &fence));
    return fence;
}

VkSemaphore create_semaphore(VkDevice device)
{
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    check_vk(vkCreateSemaphore(device, &info, nullptr, &semaphore));
    return semaphore;
}

// The handles are captured by value, so the callback does not depend on where the engine keeps
// them.
void push_pool_cleanup(CleanupQueue& queue, VkDevice device, VkCommandPool pool)
{
    queue.push([device, pool] { destroy_reported("command pool", vkDestroyCommandPool, device, pool); });
}

void push_fence_cleanup(CleanupQueue& queue, VkDevice device, VkFence fence)
{
    queue.push([device, fence] { destroy_reported("fence", vkDestroyFence, device, fence); });
}

} // namespace

void VkEngine::init_commands()
{
    for (FrameResources& frame : frames) {
        // The reset flag is what allows begin_frame and begin_final_frame to call
        // vkResetCommandBuffer on this slot's buffer alone.
        frame.commandPool =
            create_command_pool(device, graphicsQueueFamily, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
        frame.commandBuffer = allocate_primary_buffer(device, frame.commandPool);
        push_pool_cleanup(cleanupQueue, device, frame.commandPool);
    }
    // No reset flag is needed, because submit_one_shot resets the whole pool after each use.
    immediate.commandPool = create_command_pool(device, graphicsQueueFamily, 0);
    push_pool_cleanup(cleanupQueue, device, immediate.commandPool);
    immediate.commandBuffer = allocate_primary_buffer(device, immediate.commandPool);
}

void VkEngine::init_sync_structures()
{
    // Created unsignalled, because vkQueueSubmit requires that of its fence and submit_one_shot
    // submits before it ever waits.
    immediate.fence = create_fence(device, 0);
    push_fence_cleanup(cleanupQueue, device, immediate.fence);
    for (FrameResources& frame : frames) {
        // Signalled, so the first wait on each slot returns at once.
        frame.renderFence = create_fence(device, VK_FENCE_CREATE_SIGNALED_BIT);
        push_fence_cleanup(cleanupQueue, device, frame.renderFence);
        frame.acquireSemaphore = create_semaphore(device);
        frame.renderSemaphore = create_semaphore(device);
        // One callback covers the pair, with copies of the device and both handles rather than a
        // reference to the frame.
        cleanupQueue.push([device = device, acquire = frame.acquireSemaphore, render = frame.renderSemaphore] {
            destroy_reported("semaphore", vkDestroySemaphore, device, acquire);
            destroy_reported("semaphore", vkDestroySemaphore, device, render);
        });
    }
}

// Records, submits and waits for the GPU before returning, so whatever the callback's commands use
// needs to live only until this call ends. The callback only records: the buffer is already begun,
// and is ended here. There is one immediate buffer and fence, so calls must not overlap or nest.
// The wait is given about ten seconds, and a timeout aborts through check_vk.
void VkEngine::submit_one_shot(std::function<void(VkCommandBuffer)>&& callback)
{
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check_vk(vkBeginCommandBuffer(immediate.commandBuffer, &beginInfo));
    callback(immediate.commandBuffer);
    check_vk(vkEndCommandBuffer(immediate.commandBuffer));

    VkSubmitInfo submit{};

    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &immediate.commandBuffer;
    check_vk(vkQueueSubmit(graphicsQueue, 1, &submit, immediate.fence));

    // Until the fence is signalled the GPU may still be reading the command
    // buffer: resetting the fence or the pool then would be unsafe, so any
    // other outcome of the wait stops here.
    check_vk(vkWaitForFences(device, 1, &immediate.fence, VK_TRUE, 9999999999));
    // Both resets prepare the next call: the fence becomes unsignalled again, and the pool reset
    // returns the command buffer to its initial state so that it can be begun anew.
    vkResetFences(device, 1, &immediate.fence);
    vkResetCommandPool(device, immediate.commandPool, 0);
}
