#pragma once

// VkEngine: the production's renderer.
//
// THE RULE. Dependencies point one way: sync <- engine <- assets <- scene <-
// app. engine/ is the Vulkan machinery and calls nothing above it. The asset
// and scene steps that the start-up runs stay engine methods so that the
// engine keeps one object and its steps their names, but they are defined
// above it: load_textures, upload_texture and create_meshes in assets/,
// init_scene, initChar and init_postProcessScene in scene/, and init itself,
// which runs them all, in scene/engine_start.cpp. What a frame draws is not
// the engine's either: scene/frame_loop.h records it between begin_frame and
// end_frame. The records the engine holds for them (Mesh, Texture,
// SceneObject, SceneObjects) are declared in engine/; assets/ and scene/
// fill them. engine/ includes no header from above.
//
// WHAT IT OWNS. The window, every Vulkan object and allocation, the asset
// maps (meshes, textures, materials: records never move once stored, and
// scene objects point into them), the scene lists, the two frame slots and
// the track device. Every creation step pushes the destruction of what it
// made onto cleanupQueue; cleanup runs it last to first, then destroys the
// surface, debug messenger, allocator, device, instance and window itself.
//
// START-UP. One engine per run, value-initialised, never copied.
//   VkEngine engine{};
//   engine.init(width, height, fullscreen, "Zar Mun");   // a show, or
//   engine.init_without_window(width, height);           // a render
//   if (!engine.initialized) { ... no Vulkan: say so and end ... }
// init opens the window, then runs the steps in a fixed order: device and
// swapchain, command pools, render passes with the offscreen target,
// framebuffers, then init_content: fences and semaphores, descriptors,
// pipelines, textures, meshes, the scene, and last the tracks. Later steps
// use what earlier ones made.
//
// PER FRAME. Only the main loop's thread calls the engine. A frame is one
// moment: the loop reads the music once (frame_values_now, sync/), sends the
// lights and calls draw_frame (scene/), which sets the title and
// productionTime and then
//   VkCommandBuffer cmd = engine.begin_frame(&imageIndex);  // null: skip
//   ... record into cmd ...
//   engine.end_frame(imageIndex);
// begin_frame waits for the slot's fence, rebuilds an out-of-date swapchain
// (offscreenRemade then asks the scene to rebind the new offscreen image)
// and acquires an image; a frame is skipped, drawing nothing, while the
// window is lost, minimised or its swapchain out of date. A render uses
// begin_final_frame and end_final_frame, and final_picture to read a frame
// back.
//
// FRAME SLOTS. Two (engine/frame_slots.h): frame n uses slot
// frame_slot(frameCount), its command buffer, fence, semaphores, camera
// buffer and region of sceneUniformBuffer, rewritten only after its fence.
// frameCount counts presented frames.
//
// FAILURES. A Vulkan call put through check_vk that fails prints
// "Detected Vulkan error: " with its code and aborts, without cleanup; a show
// waits at most fence_timeout_ns for a fence or an image, so a stuck GPU
// aborts too. A start-up that cannot go on exits with a status
// (engine/startup_failure.h): fail_startup (a missing or damaged content
// file) with 1, fail_without_gpu (no device it can draw with) with
// status_no_usable_gpu; init without Vulkan at all returns with initialized
// false and the caller says so. A swapchain out of date or suboptimal is not
// a failure: it is rebuilt; a lost surface sets windowLost and the show ends
// with its own status.

#include "engine/cleanup_queue.h"
#include "engine/frame_slots.h"
#include "engine/gpu_memory.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/scene_object.h"
#include "engine/texture.h"
#include "engine/uniforms.h"
#include "engine/vk_bringup.h"
#include "engine/vkutil/image_loading.h"

#include <vulkan/vulkan.h>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct GLFWwindow;
struct TrackDevice;

struct FrameResources {
    VkSemaphore acquireSemaphore = VK_NULL_HANDLE;
    VkSemaphore renderSemaphore = VK_NULL_HANDLE;
    VkFence renderFence = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    AllocatedBuffer cameraBuffer;
    VkDescriptorSet globalSet = VK_NULL_HANDLE;
};

struct ImmediateContext {
    VkFence fence = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
};

struct OffscreenAttachment {
    VkImage image = VK_NULL_HANDLE;
    GpuAllocation allocation = nullptr;
    VkImageView view = VK_NULL_HANDLE;
};

struct OffscreenPass {
    int32_t width = 0;
    int32_t height = 0;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    OffscreenAttachment color;
    OffscreenAttachment depth;
    VkRenderPass renderPass = VK_NULL_HANDLE;
};

struct LoadedShader {
    VkShaderStageFlagBits stage = VK_SHADER_STAGE_VERTEX_BIT;
    std::string path;
    VkShaderModule module = VK_NULL_HANDLE;
};

// Where a render's final pass draws in place of a swapchain image, and the
// host-visible buffers its picture is copied to, one per frame slot, so that
// one frame is read while the next is drawn.
struct FinalTarget {
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    GpuAllocation allocation = nullptr;
    VkImageView view = VK_NULL_HANDLE;
    AllocatedBuffer readback[frame_slot_count];
    const uint8_t* pixels[frame_slot_count] = {}; // the readback buffers, mapped while the engine lives
};

// A frame a render drew: rows from the top, four bytes a pixel (the fourth
// unused), no padding between rows; sRGB-encoded as a screen shows it.
struct FinalPicture {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool blueFirst = false; // B, G, R order rather than R, G, B
};

// The one renderer object (see the top of this file). Never copied or moved.
class VkEngine {
public:
    VkEngine() = default;
    VkEngine(const VkEngine&) = delete;
    VkEngine& operator=(const VkEngine&) = delete;

    bool initialized = false;
    // Why no window could be had, in the window system's words, when it said.
    std::string windowSystemProblem;
    int32_t frameCount = 0;
    TrackDevice* trackDevice = nullptr;
    VkExtent2D windowExtent{1700, 900};
    GLFWwindow* window = nullptr;
    std::vector<OffscreenPass> offscreenPasses;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    ImmediateContext immediate;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat swapchainFormat = VK_FORMAT_UNDEFINED;
    std::vector<VkImage> swapchainImages;
    std::vector<VkImageView> swapchainImageViews;
    VkQueue graphicsQueue = VK_NULL_HANDLE;
    uint32_t graphicsQueueFamily = 0;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    std::vector<LoadedShader> loadedShaders;
    std::vector<VkFramebuffer> framebuffers;
    SceneObjects sceneObjects;
    std::vector<SceneObject> postProcessObjects; // composing the frame picture (filtered, then texel for texel), then the black centre's
    const Texture* framePicture = nullptr;
    Material* starMaterial = nullptr;
    std::unordered_map<std::string, Material> materials;
    std::unordered_map<std::string, Mesh> meshes;
    VkImageView depthImageView = VK_NULL_HANDLE;
    AllocatedImage depthImage;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;
    std::unordered_map<std::string, Texture> textures;
    Mesh loadingMesh;
    CleanupQueue cleanupQueue;
    GpuAllocator allocator = nullptr;
    VkSampler postProcessSampler = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties deviceProperties{};
    FrameResources frames[frame_slot_count];
    VkDescriptorSetLayout globalSetLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    SceneUniformData sceneUniforms;
    AllocatedBuffer sceneUniformBuffer;
    VkDescriptorSetLayout textureSetLayout = VK_NULL_HANDLE;
    std::string windowTitle;
    // The time of the last frame drawn (its FrameValues); negative until the first.
    double productionTime = -1.0;
    // The swapchain no longer matches the window (resized, or answered
    // out of date or suboptimal): rebuilt before the next frame is drawn.
    bool swapchainOutdated = false;
    // The window was destroyed from outside: nothing can be drawn any more.
    bool windowLost = false;
    // A swapchain rebuild made the offscreen target again: the scene points
    // its post-process set at the new image before it records a frame.
    bool offscreenRemade = false;
    // Only for a render, which has no window (init_without_window).
    FinalTarget finalTarget;

    // lifecycle (scene/engine_start.cpp, engine/engine_cleanup.cpp)
    void init(int32_t width, int32_t height, bool fullscreen, const std::string& title);
    // For a render: the same scene drawn at that size into the final target,
    // with no window, surface or swapchain.
    void init_without_window(uint32_t width, uint32_t height);
    void init_content();
    void cleanup();

    // init's window steps (engine/window.cpp): false when Vulkan is not supported
    bool open_window(int32_t width, int32_t height, bool fullscreen, const std::string& title);

    // bring-up (engine/bringup.cpp)
    void init_gpu();
    void init_gpu_without_window();
    void init_device(bool debugUtils);
    void init_swapchain();
    void init_depth_image();
    BuiltSwapchain request_swapchain() const;
    void use_swapchain(const BuiltSwapchain& built);
    void create_depth_image();
    void destroy_depth_image();

    // swapchain re-creation when the window changes (engine/swapchain_recreation.cpp)
    void recreate_swapchain();

    // commands and synchronisation (engine/commands.cpp)
    void init_commands();
    void init_sync_structures();
    void submit_one_shot(std::function<void(VkCommandBuffer)>&& callback);

    // render passes (engine/render_passes.cpp)
    void init_default_renderpass();
    void generateOfflineRenderPass();
    void init_framebuffers();
    void create_offscreen_targets();
    void destroy_offscreen_targets();
    void create_framebuffers();
    void destroy_framebuffers();
    void init_final_renderpass();
    void init_final_framebuffer();

    // a render's final target and its read-back (engine/final_target.cpp)
    void init_final_target();
    void record_final_copy(VkCommandBuffer commandBuffer);
    // Waits until frame `frame` (a frameCount of a frame started by
    // draw_to_final_target) is drawn; its pixels stay until frame + 2 starts.
    FinalPicture final_picture(int32_t frame) const;

    // descriptors (engine/descriptors.cpp)
    void init_descriptors();
    uint64_t align_uniform_size(uint64_t size) const;

    // shaders (engine/shaders.cpp)
    bool load_shader_file(const char* path);

    // pipelines and materials (engine/pipelines.cpp)
    void init_meshPipeline();
    void init_postProcessPipeline();
    void init_starPipeline();
    Material* register_material(VkPipeline pipeline, VkPipelineLayout layout, const std::string& name);
    Material* find_material(const std::string& name);

    // textures (assets/textures.cpp)
    // The production's textures decode on a worker from here on, beside the
    // window and device creation. Uploading a picture first copies it into a
    // staging buffer on a helper thread, beside other work: the first picture
    // beside the pipelines' building (stage_first_texture), each later one
    // beside the upload before it. load_textures uploads them in table order,
    // starting what nothing started.
    static void start_texture_decodes();
    void stage_first_texture();
    void load_textures();
    // One staged picture made texture `name`; a failure stops start-up.
    void upload_texture(const std::string& name, bool findBlackInterior, vkutil::StagedPicture picture);

    // meshes (assets/meshes.cpp)
    void create_meshes();
    void upload_mesh(Mesh& mesh);
    Mesh* find_mesh(const std::string& name);

    // scene composition (scene/scene_composition.cpp)
    void init_scene();
    SceneObject initChar(const char* letter, glm::vec3 position); // one title letter, not kept
    void init_postProcessScene();

    // the frame cycle (engine/frame_cycle.cpp)
    // A show's frame: waits for its slot, acquires a swapchain image, and
    // gives the slot's reset command buffer to record into; null when no
    // frame can be drawn now (window lost, minimised, swapchain out of date).
    VkCommandBuffer begin_frame(uint32_t* imageIndex);
    // Submits the slot's commands and presents the image; counts the frame
    // when it was presented.
    void end_frame(uint32_t imageIndex);
    // A render's frame: no image to acquire or present.
    VkCommandBuffer begin_final_frame();
    void end_final_frame();
    bool accept_swapchain_result(VkResult result);
};
