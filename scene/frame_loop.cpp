#include "scene/frame_loop.h"

#include "engine/check_vk.h"
#include "engine/pipeline_builder.h"
#include "scene/post_process_regions.h"
#include "scene/scene_composition.h"

#include <GLFW/glfw3.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdio>
#include <cstring>

namespace {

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

void show_title(VkEngine& engine, double productionTime)
{
    char title[title_buffer_size];
    std::snprintf(title, sizeof title, "%s - %fs", engine.windowTitle.c_str(), productionTime);
    glfwSetWindowTitle(engine.window, title);
}

// The camera and scene values are the same for every draw of a frame, so
// they are written once per frame rather than once per object range.
void write_frame_uniforms(VkEngine& engine, float time)
{
    const int slot = frame_slot(engine.frameCount);
    const CameraUniformData camera = production_camera(engine.windowExtent);
    engine.sceneUniforms.time = time;
    copy_to_allocation(engine.allocator, engine.sceneUniformBuffer.allocation,
                       engine.align_uniform_size(sizeof(SceneUniformData)) * slot, &engine.sceneUniforms,
                       sizeof(SceneUniformData));
    copy_to_allocation(engine.allocator, engine.frames[slot].cameraBuffer.allocation, 0, &camera,
                       sizeof(CameraUniformData));
}

// The planet turns about (1, 1, 1) and then moves: the translation is
// applied after the rotation, so its centre lies at R * (x, y, z).
glm::mat4 planet_model(const SceneObject& planet, const PlanetValues& values)
{
    const glm::mat4 turned = glm::rotate(planet.transform, values.rotation, glm::normalize(planet_axis));
    return glm::translate(turned, glm::vec3{values.x, values.y, values.z});
}

// Each letter rises into place as its track goes from 0 to 1.
glm::mat4 letter_model(const SceneObject& letter, float reveal)
{
    const float lift = (1.0f - reveal) * letter_lift_factor;
    return glm::translate(letter.transform, glm::vec3{0.0f, lift, 0.0f});
}

// Every star cell of the window, each a square of two triangles the vertex
// shader places (or collapses where the cell holds no star).
void draw_star_field(const VkEngine& engine, VkCommandBuffer commandBuffer, float time)
{
    const VkExtent2D extent = engine.windowExtent;
    const uint32_t cellsPerRow = (extent.width + star_cell_pixels - 1) / star_cell_pixels;
    const uint32_t cellRows = (extent.height + star_cell_pixels - 1) / star_cell_pixels;
    PushConstants push{};
    push.params = glm::vec4{static_cast<float>(extent.width), static_cast<float>(extent.height),
                            static_cast<float>(cellsPerRow), static_cast<float>(star_cell_pixels)};
    push.time = time;
    const Material& stars = *engine.starMaterial;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, stars.pipeline);
    vkCmdPushConstants(commandBuffer, stars.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                       0, sizeof(PushConstants), &push);
    vkCmdDraw(commandBuffer, cellsPerRow * cellRows * 6, 1, 0, 0);
}

// Begins a pass over the whole extent, clearing what the pass clears:
// colour to transparent black (the offscreen image keeps it transparent for
// the composition), depth to 1. The final pass clears nothing.
void begin_pass(VkCommandBuffer cmd, VkRenderPass renderPass, VkFramebuffer framebuffer, VkExtent2D extent)
{
    VkClearValue clear[2]{};
    clear[0].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    clear[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo passInfo{};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    passInfo.renderPass = renderPass;
    passInfo.framebuffer = framebuffer;
    passInfo.renderArea = {{0, 0}, extent};
    passInfo.clearValueCount = 2;
    passInfo.pClearValues = clear;
    vkCmdBeginRenderPass(cmd, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
}

// The planet, the letters and the stars, into the offscreen target.
void record_offscreen_pass(VkEngine& engine, VkCommandBuffer cmd, const FrameValues& values)
{
    const OffscreenPass& offscreen = engine.offscreenPasses.back();
    begin_pass(cmd, offscreen.renderPass, offscreen.framebuffer, engine.windowExtent);
    set_standard_viewport(cmd, engine.windowExtent); // holds for both passes

    // The letters stand in front of the planet: drawn first, they spare the
    // planet's shading where they cover it. The depth test makes the picture
    // the same in either order.
    const SceneObjects& scene = engine.sceneObjects;
    PushConstants push{};
    for (size_t i = 0; i < title_letter_count; ++i) {
        const float reveal = values.letterReveal[i];
        push.model = letter_model(scene.letters[i], reveal);
        push.reveal = reveal;
        draw_object_range(engine, cmd, &scene.letters[i], 1, &push);
    }

    const float time = static_cast<float>(values.productionTime);
    push.model = planet_model(scene.planet, values.planet);
    push.reveal = 1.0f;
    push.time = time;
    draw_object_range(engine, cmd, &scene.planet, 1, &push);
    draw_star_field(engine, cmd, time);
    vkCmdEndRenderPass(cmd);
}

// The full-window triangle, scissored: composing the frame picture around the
// window's edges (texel for texel when the window has the picture's size),
// the scene alone where the picture is black.
void draw_post_process(VkEngine& engine, VkCommandBuffer commandBuffer, const PushConstants* pushConstants)
{
    const Texture& framePicture = *engine.framePicture;
    const PostProcessRegions regions =
        split_post_process(engine.windowExtent, framePicture.extent, framePicture.blackInterior);
    const bool texelForTexel = engine.windowExtent.width == framePicture.extent.width &&
                               engine.windowExtent.height == framePicture.extent.height;
    const SceneObject& composing = engine.postProcessObjects[texelForTexel ? 1 : 0];
    for (uint32_t i = 0; i < regions.ringCount; ++i) {
        vkCmdSetScissor(commandBuffer, 0, 1, &regions.rings[i]);
        draw_object_range(engine, commandBuffer, &composing, 1, pushConstants);
    }
    if (regions.interior.extent.width > 0) {
        vkCmdSetScissor(commandBuffer, 0, 1, &regions.interior);
        draw_object_range(engine, commandBuffer, &engine.postProcessObjects[2], 1, pushConstants);
    }
}

// The offscreen picture, composed with the frame picture into the image the
// window (or a render's final target) shows.
void record_final_pass(VkEngine& engine, VkCommandBuffer cmd, uint32_t imageIndex)
{
    begin_pass(cmd, engine.renderPass, engine.framebuffers[imageIndex], engine.windowExtent);

    // The post-process object is given the planet's stored, unanimated matrix.
    PushConstants push{};
    push.model = engine.sceneObjects.planet.transform;
    draw_post_process(engine, cmd, &push);
    vkCmdEndRenderPass(cmd);
}

} // namespace

void draw_frame(VkEngine& engine, const FrameValues& values)
{
    engine.productionTime = values.productionTime;
    show_title(engine, values.productionTime);

    uint32_t imageIndex = 0;
    if (engine.begin_frame(&imageIndex) == VK_NULL_HANDLE) {
        return;
    }
    if (engine.offscreenRemade) {
        // Nothing is in flight after the rebuild: the set may be written now.
        bind_offscreen_image(engine);
        engine.offscreenRemade = false;
    }
    record_frame(engine, values, imageIndex);
    engine.end_frame(imageIndex);
}

void draw_to_final_target(VkEngine& engine, const FrameValues& values)
{
    engine.productionTime = values.productionTime;
    engine.begin_final_frame();
    record_frame(engine, values, 0);
    engine.end_final_frame();
}

void record_frame(VkEngine& engine, const FrameValues& values, uint32_t imageIndex)
{
    const VkCommandBuffer cmd = engine.frames[frame_slot(engine.frameCount)].commandBuffer;
    write_frame_uniforms(engine, static_cast<float>(values.productionTime));

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check_vk(vkBeginCommandBuffer(cmd, &beginInfo));
    record_offscreen_pass(engine, cmd, values);
    record_final_pass(engine, cmd, imageIndex);
    if (engine.finalTarget.image != VK_NULL_HANDLE) {
        engine.record_final_copy(cmd); // a render reads its picture back
    }
    check_vk(vkEndCommandBuffer(cmd));
}

void draw_object_range(VkEngine& engine, VkCommandBuffer commandBuffer, const SceneObject* firstObject,
                       int32_t objectCount, const PushConstants* pushConstants)
{
    const int slot = frame_slot(engine.frameCount);
    const uint32_t sceneOffset = static_cast<uint32_t>(engine.align_uniform_size(sizeof(SceneUniformData)) * slot);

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
                                    &engine.frames[slot].globalSet, 1, &sceneOffset);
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
