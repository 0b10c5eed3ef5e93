#include "engine/check_vk.h"
#include "engine/pipeline_builder.h"
#include "engine/vk_engine.h"
#include "scene/post_process_regions.h"
#include "sync/music_clock.h"
#include "sync/track_names.h"
#include "sync/track_cache.h"

#include <GLFW/glfw3.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr uint64_t frame_timeout_ns = 1'000'000'000;
constexpr std::chrono::milliseconds idle_frame_time{16};
constexpr size_t title_buffer_size = 128;
constexpr float vertical_field_of_view = 0.5235988f; // 30 degrees
constexpr float near_plane = 0.1f;
constexpr float far_plane = 200.0f;
constexpr float letter_lift_factor = -0.5f;
constexpr uint32_t star_cell_pixels = 23; // at most one star in each square of this side
const glm::vec3 planet_axis{1.0f, 1.0f, 1.0f};

// Camera at (0, 0, 1) looking down -z; image y points down, hence the flip.
CameraUniformData production_camera(VkExtent2D extent)
{
    const float aspect = static_cast<float>(extent.width) / static_cast<float>(extent.height);
    CameraUniformData camera{};
    camera.view = glm::translate(glm::mat4{1.0f}, glm::vec3{0.0f, 0.0f, -1.0f});
    camera.projection = glm::perspectiveRH_NO(vertical_field_of_view, aspect, near_plane, far_plane);
    camera.projection[1][1] *= -1.0f;
    camera.viewProjection = camera.projection * camera.view;
    return camera;
}

void copy_to_allocation(GpuAllocator allocator, GpuAllocation allocation, uint64_t offset, const void* data,
                        size_t size)
{
    void* mapped = nullptr;
    check_vk(gpu_map(allocator, allocation, &mapped));
    std::memcpy(static_cast<char*>(mapped) + offset, data, size);
    gpu_unmap(allocator, allocation);
}

} // namespace

void VkEngine::draw()
{
    if (productionTime < 0.0) {
        musicStartTime = music_position_seconds();
    }
    productionTime = music_position_seconds() - musicStartTime;

    char title[title_buffer_size];
    std::snprintf(title, sizeof title, "%s - %fs", windowTitle.c_str(), productionTime);
    glfwSetWindowTitle(window, title);

    if (windowLost) {
        return;
    }
    if (swapchainOutdated) {
        recreate_swapchain();
        if (swapchainOutdated) {
            // Minimised or gone: nothing to draw into, and nothing else paces
            // the loop, which would otherwise flood the lights.
            std::this_thread::sleep_for(idle_frame_time);
            return;
        }
    }

    FrameResources& frame = frames[frameCount & 1];
    check_vk(vkWaitForFences(device, 1, &frame.renderFence, VK_TRUE, frame_timeout_ns));

    uint32_t imageIndex = 0;
    const VkResult acquired = vkAcquireNextImageKHR(device, swapchain, frame_timeout_ns, frame.acquireSemaphore,
                                                    VK_NULL_HANDLE, &imageIndex);
    if (!accept_swapchain_result(acquired)) {
        return; // the slot's fence is still signalled for the next try
    }
    check_vk(vkResetFences(device, 1, &frame.renderFence));
    check_vk(vkResetCommandBuffer(frame.commandBuffer, 0));
    record_frame(imageIndex);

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

// A render's frame: drawn at the music clock's time exactly (during a render
// the clock is the frame's time), through the same recording as a show's
// frame, into the final target and copied out. Returns once it is submitted:
// final_picture waits for it, while the caller may draw the next one.
void VkEngine::draw_to_final_target()
{
    productionTime = music_position_seconds();

    FrameResources& frame = frames[frameCount & 1];
    // The frame two before, which used this slot, is done.
    check_vk(vkWaitForFences(device, 1, &frame.renderFence, VK_TRUE, UINT64_MAX));
    check_vk(vkResetFences(device, 1, &frame.renderFence));
    check_vk(vkResetCommandBuffer(frame.commandBuffer, 0));
    record_frame(0);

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

void VkEngine::record_frame(uint32_t imageIndex)
{
    const int slot = frameCount & 1;
    const VkCommandBuffer cmd = frames[slot].commandBuffer;

    // The camera and scene values are the same for every draw of a frame, so
    // they are written once here rather than once per object range.
    const CameraUniformData camera = production_camera(windowExtent);
    sceneUniforms.time = static_cast<float>(productionTime);
    copy_to_allocation(allocator, sceneUniformBuffer.allocation, align_uniform_size(sizeof(SceneUniformData)) * slot,
                       &sceneUniforms, sizeof(SceneUniformData));
    copy_to_allocation(allocator, frames[slot].cameraBuffer.allocation, 0, &camera, sizeof(CameraUniformData));

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check_vk(vkBeginCommandBuffer(cmd, &beginInfo));

    const OffscreenPass& offscreen = offscreenPasses.back();
    VkClearValue offscreenClear[2]{};
    offscreenClear[0].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    offscreenClear[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passInfo.renderPass = offscreen.renderPass;
    passInfo.framebuffer = offscreen.framebuffer;
    passInfo.renderArea = {{0, 0}, windowExtent};
    passInfo.clearValueCount = 2;
    passInfo.pClearValues = offscreenClear;
    vkCmdBeginRenderPass(cmd, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
    set_standard_viewport(cmd, windowExtent); // holds for both passes

    const float time = static_cast<float>(productionTime);

    // The planet turns about (1, 1, 1) and then moves: the translation is
    // applied after the rotation, so its centre lies at R * (x, y, z).
    const float rotation = track_value(track_names::planetRot);
    glm::mat4 planetModel = glm::rotate(sceneObjects[0].transform, rotation, glm::normalize(planet_axis));
    const float z = track_value(track_names::planetZ);
    const float y = track_value(track_names::planetY);
    const float x = track_value(track_names::planetX);
    planetModel = glm::translate(planetModel, glm::vec3{x, y, z});

    PushConstants push{};
    push.model = planetModel;
    push.reveal = 1.0f;
    push.time = time;
    draw_object_range(cmd, &sceneObjects[0], 1, &push);

    // Each letter rises into place as its track goes from 0 to 1.
    int letterIndex = 1;
    for (const char* track : track_names::letter_tracks) {
        const float reveal = track_value(track);
        const float lift = (1.0f - reveal) * letter_lift_factor;
        const SceneObject& letter = sceneObjects[letterIndex];
        push.model = glm::translate(letter.transform, glm::vec3{0.0f, lift, 0.0f});
        push.reveal = reveal;
        push.time = 0.0f;
        draw_object_range(cmd, &letter, 1, &push);
        ++letterIndex;
    }
    draw_star_field(cmd, time);
    vkCmdEndRenderPass(cmd);

    VkClearValue swapchainClear[2]{};
    swapchainClear[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    swapchainClear[1].depthStencil = {1.0f, 0};
    passInfo.renderPass = renderPass;
    passInfo.framebuffer = framebuffers[imageIndex];
    passInfo.pClearValues = swapchainClear;
    vkCmdBeginRenderPass(cmd, &passInfo, VK_SUBPASS_CONTENTS_INLINE);

    // The post-process object is given the planet's stored, unanimated matrix.
    push.model = sceneObjects[0].transform;
    push.reveal = 0.0f;
    push.time = 0.0f;
    draw_post_process(cmd, &push);
    vkCmdEndRenderPass(cmd);
    if (finalTarget.image != VK_NULL_HANDLE) {
        record_final_copy(cmd); // a render reads its picture back
    }

    check_vk(vkEndCommandBuffer(cmd));
}

void VkEngine::draw_object_range(VkCommandBuffer commandBuffer, const SceneObject* firstObject, int32_t objectCount,
                                 const PushConstants* pushConstants)
{
    const int slot = frameCount & 1;
    const uint32_t sceneOffset = static_cast<uint32_t>(align_uniform_size(sizeof(SceneUniformData)) * slot);

    // Binds are skipped while consecutive objects share a material or mesh.
    const Material* lastMaterial = nullptr;
    const Mesh* lastMesh = nullptr;
    for (int32_t i = 0; i < objectCount; ++i) {
        const SceneObject& object = firstObject[i];
        const Material& material = *object.material;
        if (object.material != lastMaterial) {
            if (material.textureSet != VK_NULL_HANDLE) {
                vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, material.pipelineLayout, 1, 1,
                                        &material.textureSet, 0, nullptr);
            }
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, material.pipeline);
            vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, material.pipelineLayout, 0, 1,
                                    &frames[slot].globalSet, 1, &sceneOffset);
            lastMaterial = object.material;
        }
        vkCmdPushConstants(commandBuffer, material.pipelineLayout,
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PushConstants),
                           pushConstants);

        const Mesh& mesh = *object.mesh;
        if (object.mesh != lastMesh) {
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commandBuffer, 0, 1, &mesh.vertexBuffer.buffer, &offset);
            vkCmdBindIndexBuffer(commandBuffer, mesh.indexBuffer.buffer, 0, VK_INDEX_TYPE_UINT32);
            lastMesh = object.mesh;
        }
        vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(mesh.indices.size()), 1, 0, 0, 0);
    }
}

// The full-window triangle, scissored: composing the frame picture around the
// window's edges, the scene alone where the picture is black.
void VkEngine::draw_post_process(VkCommandBuffer commandBuffer, const PushConstants* pushConstants)
{
    const PostProcessRegions regions =
        split_post_process(windowExtent, framePicture->extent, framePicture->blackInterior);
    for (uint32_t i = 0; i < regions.ringCount; ++i) {
        vkCmdSetScissor(commandBuffer, 0, 1, &regions.rings[i]);
        draw_object_range(commandBuffer, &postProcessObjects[0], 1, pushConstants);
    }
    if (regions.interior.extent.width > 0) {
        vkCmdSetScissor(commandBuffer, 0, 1, &regions.interior);
        draw_object_range(commandBuffer, &postProcessObjects[1], 1, pushConstants);
    }
}

// Every star cell of the window, each a square of two triangles the vertex
// shader places (or collapses where the cell holds no star).
void VkEngine::draw_star_field(VkCommandBuffer commandBuffer, float time)
{
    const uint32_t cellsPerRow = (windowExtent.width + star_cell_pixels - 1) / star_cell_pixels;
    const uint32_t cellRows = (windowExtent.height + star_cell_pixels - 1) / star_cell_pixels;
    PushConstants push{};
    push.params = glm::vec4{static_cast<float>(windowExtent.width), static_cast<float>(windowExtent.height),
                            static_cast<float>(cellsPerRow), static_cast<float>(star_cell_pixels)};
    push.time = time;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, starMaterial->pipeline);
    vkCmdPushConstants(commandBuffer, starMaterial->pipelineLayout,
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PushConstants), &push);
    vkCmdDraw(commandBuffer, cellsPerRow * cellRows * 6, 1, 0, 0);
}
