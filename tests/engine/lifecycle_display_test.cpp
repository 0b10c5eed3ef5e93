// Brings the engine up step by step on a real driver (lavapipe under Xvfb,
// validation on), draws with a pipeline built from the test's own shaders
// through one-shot submissions, and checks that cleanup destroys everything
// in the order the engine's creation steps registered it.
#include "engine/destruction_observer.h"
#include "engine/gpu_memory.h"
#include "engine/material.h"
#include "engine/mesh_vertex.h"
#include "engine/pipeline_builder.h"
#include "engine/shader_stage.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "tests/support/gpu_test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifndef TEST_SHADER_DIR
#error "TEST_SHADER_DIR must name the folder of the compiled test shaders"
#endif

namespace {

using Destroyed = std::pair<std::string, uint64_t>;
using CallbackGroup = std::vector<Destroyed>; // what one cleanup callback destroys, in its order

// The log lives outside the test because record() is given no context through which it could reach
// a local variable.
std::vector<Destroyed> destroyed;
void record(const char* kind, uint64_t handle)
{
    destroyed.emplace_back(kind, handle);
}

// Builds the same kind and number pair that record() stores, so expected and logged entries can be
// compared directly.
template <typename Handle>
Destroyed entry(const char* kind, Handle handle)
{
    return {kind, handle_bits(handle)};
}

constexpr int32_t test_width = 320;
constexpr int32_t test_height = 240;

struct TestPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

// Built the way the production builds its pipelines: standard state, the
// engine's two set layouts and the 88-byte push-constant block.
TestPipeline build_test_pipeline(VkEngine& engine)
{
    TestPipeline built;
    const VkDescriptorSetLayout setLayouts[] = {engine.globalSetLayout, engine.textureSetLayout};
    // The push in record_draw() has to name the same stages and stay within this range, which
    // starts at byte 0.
    const VkPushConstantRange pushRange{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                        sizeof(PushConstants)};
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 2;
    layoutInfo.pSetLayouts = setLayouts;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &pushRange;
    EXPECT_EQ(vkCreatePipelineLayout(engine.device, &layoutInfo, nullptr, &built.layout), VK_SUCCESS);

    // The loops below take every entry of loadedShaders as a stage of this pipeline, so entries
    // from earlier loads must go first.
    engine.loadedShaders.clear();
    EXPECT_TRUE(engine.load_shader_file(TEST_SHADER_DIR "/solid.vert.spv"));
    EXPECT_TRUE(engine.load_shader_file(TEST_SHADER_DIR "/solid.frag.spv"));

    const VertexLayout vertexLayout = MeshVertex::vertex_layout();
    GraphicsPipelineBuilder builder;
    apply_standard_pipeline_state(builder, vertexLayout, {});
    for (const LoadedShader& shader : engine.loadedShaders) {
        builder.shaderStages.push_back(shader_stage_info(shader));
    }
    builder.pipelineLayout = built.layout;
    // A pipeline may only be used in a render pass compatible with the one it was built for;
    // record_draw() begins this same pass.
    built.pipeline = builder.build(engine.device, engine.offscreenPasses.back().renderPass);
    // Vulkan lets shader modules go once the pipeline exists. This happens before the test sets
    // its observer, so they have no entry in the expected order.
    for (const LoadedShader& shader : engine.loadedShaders) {
        vkDestroyShaderModule(engine.device, shader.module, nullptr);
    }
    // Pushed after the engine's own steps, so cleanup destroys the pipeline while its device still
    // exists. The handles are captured by value because the local ends with this function.
    engine.cleanupQueue.push([device = engine.device, built] {
        destroy_reported("pipeline", vkDestroyPipeline, device, built.pipeline);
        destroy_reported("pipeline layout", vkDestroyPipelineLayout, device, built.layout);
    });
    return built;
}

AllocatedBuffer upload_triangle(VkEngine& engine)
{
    const MeshVertex vertices[3] = {
        {{-0.5f, -0.5f, 0.5f}, {0, 0, 1}, {1, 0, 0}, {0, 0}},
        {{0.5f, -0.5f, 0.5f}, {0, 0, 1}, {0, 1, 0}, {1, 0}},
        {{0.0f, 0.5f, 0.5f}, {0, 0, 1}, {0, 0, 1}, {0, 1}},
    };
    AllocatedBuffer buffer;
    // The vertices are written straight into the buffer with no staging copy, so its memory must
    // be mappable by the CPU.
    EXPECT_EQ(gpu_create_buffer(engine.allocator, buffer_info(sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
                                AllocationRequest{MemoryUsage::cpu_to_gpu}, &buffer),
              VK_SUCCESS);
    void* data = nullptr;
    EXPECT_EQ(gpu_map(engine.allocator, buffer.allocation, &data), VK_SUCCESS);
    std::memcpy(data, vertices, sizeof(vertices));
    gpu_unmap(engine.allocator, buffer.allocation);
    engine.cleanupQueue.push([allocator = engine.allocator, buffer] { gpu_destroy_buffer(allocator, buffer); });
    return buffer;
}

// ASSERT_EQ returns from the function it stands in, which must therefore return void. A failure
// here leaves the helper but does not stop the calling test.
void write_uniforms(VkEngine& engine, int slot)
{
    const CameraUniformData camera{glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};
    void* data = nullptr;
    ASSERT_EQ(gpu_map(engine.allocator, engine.frames[slot].cameraBuffer.allocation, &data), VK_SUCCESS);
    std::memcpy(data, &camera, sizeof(camera));
    gpu_unmap(engine.allocator, engine.frames[slot].cameraBuffer.allocation);

    SceneUniformData scene;
    scene.time = 1.5f;
    ASSERT_EQ(gpu_map(engine.allocator, engine.sceneUniformBuffer.allocation, &data), VK_SUCCESS);
    // The frames share one scene buffer, with each record at a multiple of the aligned size: if
    // that were 256, slot 1 would start at byte 256. The cast makes the offset count in bytes.
    // Each camera has its own buffer and is written at the start.
    std::memcpy(static_cast<char*>(data) + slot * engine.align_uniform_size(sizeof(SceneUniformData)), &scene,
                sizeof(scene));
    gpu_unmap(engine.allocator, engine.sceneUniformBuffer.allocation);
}

void record_draw(VkEngine& engine, VkCommandBuffer commands, const TestPipeline& pipeline, VkBuffer vertexBuffer,
                 int slot)
{
    const OffscreenPass& pass = engine.offscreenPasses.back();
    // Clear values follow the order of the attachments: colour at 0, left all zero, and depth at
    // 1, where 1.0 is the farthest value.
    VkClearValue clears[2]{};
    clears[1].depthStencil.depth = 1.0f;
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass.renderPass;
    begin.framebuffer = pass.framebuffer;
    begin.renderArea.extent = engine.windowExtent;
    begin.clearValueCount = 2;
    begin.pClearValues = clears;
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline);
    set_standard_viewport(commands, engine.windowExtent);
    // Slot 1's scene record: the dynamic offset must meet the device's alignment.
    const auto dynamicOffset = static_cast<uint32_t>(slot * engine.align_uniform_size(sizeof(SceneUniformData)));
    // Only set 0 is bound. The layout also has a texture set at index 1, which Vulkan lets stay
    // unbound as long as the shaders do not use it.
    vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout, 0, 1,
                            &engine.frames[slot].globalSet, 1, &dynamicOffset);
    PushConstants push;
    push.reveal = 1.0f;
    vkCmdPushConstants(commands, pipeline.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                       sizeof(push), &push);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commands, 0, 1, &vertexBuffer, &offset);
    vkCmdDraw(commands, 3, 1, 0, 0);
    vkCmdEndRenderPass(commands);
}

// What each creation step registers, in registration order; cleanup must run
// the groups newest first and then destroy what init_gpu made itself.
std::vector<Destroyed> expected_destruction_order(const VkEngine& engine, const TestPipeline& pipeline,
                                                  VkBuffer vertexBuffer)
{
    std::vector<CallbackGroup> groups;
    groups.push_back({entry("swapchain", engine.swapchain)});
    // Within a group the order is that of the callback itself; here the view goes before the image
    // it was made from.
    groups.push_back({entry("image view", engine.depthImageView), entry("image", engine.depthImage.image)});
    groups.push_back({entry("command pool", engine.frames[0].commandPool)});
    groups.push_back({entry("command pool", engine.frames[1].commandPool)});
    groups.push_back({entry("command pool", engine.immediate.commandPool)});
    // The test asserts that there is exactly one offscreen pass, so front() here and back() in the
    // drawing helpers mean the same one.
    const OffscreenPass& pass = engine.offscreenPasses.front();
    groups.push_back({entry("image view", pass.color.view), entry("image view", pass.depth.view),
                      entry("image", pass.color.image), entry("image", pass.depth.image),
                      entry("render pass", pass.renderPass), entry("framebuffer", pass.framebuffer)});
    groups.push_back({entry("render pass", engine.renderPass)});
    // The driver decides how many swapchain images there are, so the number of groups is read from
    // the engine. The images have no entries of their own because they belong to the swapchain and
    // go with it.
    for (size_t i = 0; i < engine.framebuffers.size(); ++i) {
        groups.push_back(
            {entry("framebuffer", engine.framebuffers[i]), entry("image view", engine.swapchainImageViews[i])});
    }
    groups.push_back({entry("fence", engine.immediate.fence)});
    // Each frame registers two callbacks, so its semaphores go before its fence, and the second
    // frame goes before the first.
    for (const FrameResources& frame : engine.frames) {
        groups.push_back({entry("fence", frame.renderFence)});
        groups.push_back({entry("semaphore", frame.acquireSemaphore), entry("semaphore", frame.renderSemaphore)});
    }
    groups.push_back({entry("buffer", engine.sceneUniformBuffer.buffer)});
    // The descriptor sets have no entries, since destroying their pool frees them.
    groups.push_back(
        {entry("descriptor set layout", engine.globalSetLayout), entry("descriptor pool", engine.descriptorPool)});
    groups.push_back({entry("buffer", engine.frames[0].cameraBuffer.buffer)});
    groups.push_back({entry("buffer", engine.frames[1].cameraBuffer.buffer)});
    groups.push_back({entry("descriptor set layout", engine.textureSetLayout)});
    groups.push_back({entry("pipeline", pipeline.pipeline), entry("pipeline layout", pipeline.layout)});
    groups.push_back({entry("buffer", vertexBuffer)});

    std::vector<Destroyed> order;
    // Only the order of the groups is reversed, not the order inside them: the groups {A, B} and
    // {C} give C, A, B.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        order.insert(order.end(), group->begin(), group->end());
    }
    // Vulkan needs the device's objects gone before the device, and the surface and device gone
    // before the instance, so these come after all the groups.
    const CallbackGroup byCleanupItself = {
        entry("surface", engine.surface),     entry("debug messenger", engine.debugMessenger),
        entry("allocator", engine.allocator), entry("device", engine.device),
        entry("instance", engine.instance),   entry("window", engine.window),
    };
    order.insert(order.end(), byCleanupItself.begin(), byCleanupItself.end());
    return order;
}

} // namespace

TEST(EngineLifecycle, BringsUpDrawsAndTearsDownInReverseOrder)
{
    VkEngine engine;
    ASSERT_TRUE(bring_up_for_one_shots(engine, test_width, test_height, "Zar Mun engine test"));
    engine.init_descriptors();

    EXPECT_EQ(engine.windowExtent.width, static_cast<uint32_t>(test_width));
    EXPECT_EQ(engine.windowExtent.height, static_cast<uint32_t>(test_height));
    ASSERT_FALSE(engine.swapchainImages.empty());
    EXPECT_EQ(engine.swapchainImageViews.size(), engine.swapchainImages.size());
    EXPECT_EQ(engine.framebuffers.size(), engine.swapchainImages.size());
    ASSERT_EQ(engine.offscreenPasses.size(), 1u);
    EXPECT_EQ(engine.offscreenPasses[0].width, test_width);
    EXPECT_EQ(engine.offscreenPasses[0].height, test_height);
    // A shared set would make both frames read the same camera buffer.
    EXPECT_NE(engine.frames[0].globalSet, engine.frames[1].globalSet);

    const TestPipeline pipeline = build_test_pipeline(engine);
    ASSERT_NE(pipeline.pipeline, VK_NULL_HANDLE);
    const AllocatedBuffer vertexBuffer = upload_triangle(engine);
    // With slot 0 the dynamic offset would be 0, and a wrong alignment would go unnoticed.
    constexpr int slot = 1;
    write_uniforms(engine, slot);

    bool recorded = false;
    engine.submit_one_shot([&](VkCommandBuffer commands) {
        record_draw(engine, commands, pipeline, vertexBuffer.buffer, slot);
        recorded = true;
    });
    EXPECT_TRUE(recorded);
    // Straight after: the fence must be unsignalled and the pool reset again.
    engine.submit_one_shot([](VkCommandBuffer) {});
    // A fence left signalled would give VK_SUCCESS here, and Vulkan forbids submitting with a
    // signalled fence.
    EXPECT_EQ(vkGetFenceStatus(engine.device, engine.immediate.fence), VK_NOT_READY);

    // Collected before cleanup, while the engine still holds the handles to compare with.
    const std::vector<Destroyed> expected = expected_destruction_order(engine, pipeline, vertexBuffer.buffer);
    destroyed.clear();
    // Set only now, so that nothing destroyed during set-up gets into the log.
    set_destruction_observer(record);
    engine.initialized = true; // every step init would run for this test has run
    engine.cleanup();
    set_destruction_observer(nullptr);

    // The whole sequence is compared, so a missing, doubled or misplaced destruction fails the
    // test.
    EXPECT_EQ(destroyed, expected);
    EXPECT_TRUE(engine.cleanupQueue.callbacks.empty());
}
