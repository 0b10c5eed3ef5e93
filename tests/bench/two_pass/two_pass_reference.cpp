// The least a frame of the production can cost: the same two passes with
// nothing in them. An offscreen pass clears a colour and a depth image of the
// window's size and formats; a pass into the swapchain image (sRGB, immediate
// present, as the show asks) draws one full-window triangle sampling that
// colour image. scripts/bench_fps.sh compares the production's frame rate
// with this one's.
//
//   zarmun-two-pass [--size WIDTHxHEIGHT] [--frames N]
//
// Prints one line: frames per second and process CPU time per frame, counted
// after the first frames (start-up and the driver's shader compilation).
#include "engine/check_vk.h"
#include "engine/gpu_memory.h"
#include "engine/mesh_vertex.h"
#include "engine/pipeline_builder.h"
#include "engine/shader_stage.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "engine/vk_bringup.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Frames in flight take turns: frame 0 uses slot 0, frame 1 slot 1, frame 2 slot 0 again. A slot
// holds only what the CPU must not touch while its frame is pending; the offscreen images and the
// descriptor set are shared by both slots, so the offscreen pass's dependencies have to order the
// frames that use them.
constexpr int slot_count = 2; // frames in flight, as in the show
// Also the lower bound for --frames: the count must be greater than this, so that a run which is
// not cut short has at least one frame to measure.
constexpr int warm_up_frames = 20;
// Used for the image and for the render pass attachment; the two must agree or the framebuffer is
// invalid. The same holds for the depth format below, which has no stencil part, hence the
// depth-only aspect of its view.
constexpr VkFormat offscreen_format = VK_FORMAT_R8G8B8A8_SRGB;
constexpr VkFormat depth_format = VK_FORMAT_D32_SFLOAT;

// CPU time of the whole process, summed over its threads, so threads that a driver starts are
// counted too and the result can exceed the wall time. Seconds and nanoseconds are joined into one
// number: 1 s and 500,000,000 ns give 1.5. Only the difference between two calls is used.
double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reads the whole file and wraps it in a module that the caller must destroy. A file that cannot
// be opened reads as empty, so one test covers missing files and empty ones. SPIR-V is a stream of
// 32-bit words, which is why a size that is not a multiple of 4 is refused before the bytes are
// handed over as uint32_t.
VkShaderModule load_shader(VkDevice device, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> code{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (code.empty() || code.size() % 4 != 0) {
        std::fprintf(stderr, "zarmun-two-pass: %s is missing or not SPIR-V\n", path.c_str());
        std::exit(1);
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Counted in bytes, although pCode points to 32-bit words.
    info.codeSize = code.size();
    info.pCode = reinterpret_cast<const uint32_t*>(code.data());
    VkShaderModule module = VK_NULL_HANDLE;
    check_vk(vkCreateShaderModule(device, &info, nullptr, &module));
    return module;
}

// An image with its memory and the one view made on it. It has no destructor: whoever calls
// create_image must pass the result to destroy_image.
struct Image {
    AllocatedImage image;
    VkImageView view = VK_NULL_HANDLE;
};

// Through the engine's own descriptions and memory layer: how the memory is
// found costs nothing per frame.
Image create_image(GpuAllocator allocator, VkDevice device, VkFormat format, VkExtent2D extent, VkImageUsageFlags usage,
                   VkImageAspectFlags aspect)
{
    Image made;
    check_vk(gpu_create_image(allocator, image_2d_info(format, extent, usage), AllocationRequest{}, &made.image));
    const VkImageViewCreateInfo view = image_view_2d_info(made.image.image, format, aspect);
    check_vk(vkCreateImageView(device, &view, nullptr, &made.view));
    return made;
}

// The view goes first because it refers to the image. The GPU must have finished with both, which
// main ensures by waiting for the device to go idle.
void destroy_image(GpuAllocator allocator, VkDevice device, const Image& image)
{
    vkDestroyImageView(device, image.view, nullptr);
    gpu_destroy_image(allocator, image.image);
}

// The offscreen pass: cleared colour (kept for sampling) and depth. The frame
// before may still be sampling the colour image and testing against the depth
// image; the next pass samples what this one stored.
VkRenderPass create_offscreen_pass(VkDevice device)
{
    // The position in this array is the attachment's number: 0 is colour, 1 is depth. The two
    // references below, the views given to create_framebuffer and the clear values in main all
    // follow this order. The colour image is left in the layout that the descriptor set declares
    // for sampling.
    const VkAttachmentDescription attachments[] = {
        cleared_attachment(offscreen_format, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        cleared_attachment(depth_format, VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    subpass.pDepthStencilAttachment = &depth;

    VkSubpassDependency dependencies[2]{};
    // Orders this frame's clears after the previous frame's use of the same two images. The
    // fragment shader stage is in the source stages because that frame's window pass may still be
    // reading the colour image. No shader read appears in the source accesses: a write after a
    // read needs only the execution order, while the earlier colour and depth writes must also be
    // made available.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // Makes the cleared colour visible to the fragment shader of the window pass that follows in
    // the same command buffer. Depth needs no such dependency, since its contents are not stored
    // and nothing reads them afterwards.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;

    VkRenderPassCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 2;
    info.pAttachments = attachments;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    VkRenderPass pass = VK_NULL_HANDLE;
    check_vk(vkCreateRenderPass(device, &info, nullptr, &pass));
    return pass;
}

// The window's pass: the swapchain image, written once the acquire semaphore
// (waited at colour output) has released it, then presented.
VkRenderPass create_window_pass(VkDevice device, VkFormat format)
{
    const VkAttachmentDescription colourAttachment = cleared_attachment(
        format, VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;

    // The source stage equals the stage at which main's submission waits for the acquire
    // semaphore, so the image's layout transition is chained behind that wait. If one of the two
    // stages changes, the other must follow, or the transition could run before the image has been
    // released. The source access stays 0 because the semaphore already covers earlier memory
    // accesses.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

    VkRenderPassCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &colourAttachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPass pass = VK_NULL_HANDLE;
    check_vk(vkCreateRenderPass(device, &info, nullptr, &pass));
    return pass;
}

// The views must come in the order of the pass's attachments, and each must be at least as large
// as the extent. The vector only has to live through the call, but the views themselves must
// outlive the framebuffer's use.
VkFramebuffer create_framebuffer(VkDevice device, VkRenderPass pass, std::vector<VkImageView> views, VkExtent2D extent)
{
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = pass;
    info.attachmentCount = static_cast<uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    check_vk(vkCreateFramebuffer(device, &info, nullptr, &framebuffer));
    return framebuffer;
}

// The production's standard pipeline state, as its post-process pipeline
// has it: no culling, no depth; the vertex shader places the triangle.
VkPipeline create_pipeline(VkDevice device, VkPipelineLayout layout, VkRenderPass pass)
{
    // The modules are needed only while the pipeline is being built, so both are destroyed
    // straight after it.
    const VkShaderModule vertex = load_shader(device, TWO_PASS_SHADER_DIR "/two_pass.vert.spv");
    const VkShaderModule fragment = load_shader(device, TWO_PASS_SHADER_DIR "/two_pass.frag.spv");
    // Left empty because no vertex buffer is bound: main draws three vertices and the shader has
    // only their index to work from.
    const VertexLayout noVertices;
    GraphicsPipelineBuilder builder;
    apply_standard_pipeline_state(builder, noVertices, {.depthTest = false, .depthWrite = false});
    builder.shaderStages = {shader_stage_info({VK_SHADER_STAGE_VERTEX_BIT, "", vertex}),
                            shader_stage_info({VK_SHADER_STAGE_FRAGMENT_BIT, "", fragment})};
    builder.pipelineLayout = layout;
    const VkPipeline pipeline = builder.build(device, pass);
    vkDestroyShaderModule(device, vertex, nullptr);
    vkDestroyShaderModule(device, fragment, nullptr);
    // The builder's failure shows as a null handle, not as a VkResult, so it is tested here
    // instead of through check_vk.
    if (pipeline == VK_NULL_HANDLE) {
        std::exit(1);
    }
    return pipeline;
}

// What one frame in flight owns. The fence is signalled when the slot's submission has finished,
// and waiting for it is what permits reuse of the pool, the command buffer and the semaphore. The
// semaphore is signalled when the swapchain image acquired for this frame may be written.
struct Slot {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence done = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
};

} // namespace

// Builds everything once, runs the frame loop, prints the result and destroys the objects in
// reverse order of dependency. Bad arguments return 64, a missing display or window or a swapchain
// that was not built returns 2, and a shader or pipeline failure exits with 1.
int main(int argc, char** argv)
{
    VkExtent2D size{1700, 900};
    int frames = 600;
    // Takes the arguments as pairs of option and value. A pair that matches neither test falls
    // through to the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        // Both numbers must be read: "1280x720" gives 2 and is accepted, "1280" gives 1 and ends
        // in the usage message.
        if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%ux%u", &size.width, &size.height) == 2) {
            continue;
        }
        // The value is assigned inside the condition and then checked. Text that is not a number
        // becomes 0 and is refused; 20 is refused as well, while 21 passes and leaves one counted
        // frame.
        if (std::strcmp(argv[i], "--frames") == 0 && (frames = std::atoi(argv[i + 1])) > warm_up_frames) {
            continue;
        }
        std::fprintf(stderr, "usage: zarmun-two-pass [--size WIDTHxHEIGHT] [--frames N > %d]\n", warm_up_frames);
        return 64;
    }
    // argc includes the program's name, so complete pairs make it odd. A lone "--size" gives 2:
    // the loop above does not run at all, and the missing value is caught here.
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: zarmun-two-pass [--size WIDTHxHEIGHT] [--frames N > %d]\n", warm_up_frames);
        return 64;
    }

    if (!glfwInit()) {
        std::fprintf(stderr, "zarmun-two-pass: no display\n");
        return 2;
    }
    // A Vulkan surface can only be made for a window without an OpenGL context.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // The swapchain, framebuffers and viewport are made once for one extent and not rebuilt in the
    // loop, so the window must keep its size.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(size.width), static_cast<int>(size.height),
                                          "zarmun-two-pass", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "zarmun-two-pass: no window\n");
        return 2;
    }

    InstanceSettings settings;
    settings.applicationName = "zarmun-two-pass";
    // Which surface extensions the instance needs depends on the window system, so GLFW is asked.
    // Without them glfwCreateWindowSurface would fail.
    uint32_t windowExtensionCount = 0;
    const char** windowExtensions = glfwGetRequiredInstanceExtensions(&windowExtensionCount);
    settings.requiredExtensions.assign(windowExtensions, windowExtensions + windowExtensionCount);
    const BuiltInstance instance = build_instance(settings);
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    check_vk(glfwCreateWindowSurface(instance.instance, window, nullptr, &surface));
    // The surface exists before the device is chosen because the loop presents to it from the same
    // queue that draws.
    const SelectedDevice selected = select_physical_device(instance.instance, surface, VK_API_VERSION_1_1);
    const BuiltDevice device = build_device(selected.physicalDevice, surface);
    SwapchainRequest request;
    request.desiredExtent = size;
    request.desiredPresentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    const BuiltSwapchain swapchain = build_swapchain(selected.physicalDevice, device.device, surface, request);
    if (swapchain.outcome != SwapchainOutcome::built) {
        std::fprintf(stderr, "zarmun-two-pass: the window has no size\n");
        return 2;
    }
    // The size actually obtained, which may differ from the one requested. The images,
    // framebuffers, viewport and printed result all use this one.
    const VkExtent2D extent = swapchain.extent;
    const VkDevice vk = device.device;

    GpuAllocator allocator = nullptr;
    check_vk(create_gpu_allocator(instance.instance, selected.physicalDevice, vk, &allocator));
    const Image colour =
        create_image(allocator, vk, offscreen_format, extent,
                     VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    const Image depth = create_image(allocator, vk, depth_format, extent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                     VK_IMAGE_ASPECT_DEPTH_BIT);
    const VkRenderPass offscreenPass = create_offscreen_pass(vk);
    const VkRenderPass windowPass = create_window_pass(vk, swapchain.format);
    const VkFramebuffer offscreenFramebuffer = create_framebuffer(vk, offscreenPass, {colour.view, depth.view}, extent);
    std::vector<VkFramebuffer> windowFramebuffers;
    std::vector<VkSemaphore> rendered; // one per swapchain image: presentation may still hold it
    // Framebuffers, semaphores and swapchain views share one index, the image number that the
    // acquire call returns. Teardown relies on the three having equal length.
    for (const VkImageView view : swapchain.views) {
        windowFramebuffers.push_back(create_framebuffer(vk, windowPass, {view}, extent));
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        check_vk(vkCreateSemaphore(vk, &info, nullptr, &rendered.emplace_back()));
    }

    VkSamplerCreateInfo samplerInfo{};

    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    // With linear filtering, a repeating address mode would blend texels from the opposite edge in
    // at the borders.
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    VkSampler sampler = VK_NULL_HANDLE;
    check_vk(vkCreateSampler(vk, &samplerInfo, nullptr, &sampler));

    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo setLayoutInfo{};
    setLayoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setLayoutInfo.bindingCount = 1;
    setLayoutInfo.pBindings = &binding;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    check_vk(vkCreateDescriptorSetLayout(vk, &setLayoutInfo, nullptr, &setLayout));
    // Holds exactly the one set that is allocated below; a second set would need larger numbers
    // here.
    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    check_vk(vkCreateDescriptorPool(vk, &poolInfo, nullptr, &descriptorPool));
    VkDescriptorSetAllocateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = descriptorPool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &setLayout;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    check_vk(vkAllocateDescriptorSets(vk, &setInfo, &descriptorSet));
    // The layout must be the one the offscreen pass leaves the colour image in. The set is written
    // once, before any command buffer uses it, and both slots can share it because the view stays
    // the same.
    const VkDescriptorImageInfo imageInfo{sampler, colour.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSet;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &imageInfo;
    vkUpdateDescriptorSets(vk, 1, &write, 0, nullptr);

    VkPipelineLayoutCreateInfo layoutInfo{};

    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    check_vk(vkCreatePipelineLayout(vk, &layoutInfo, nullptr, &pipelineLayout));
    const VkPipeline pipeline = create_pipeline(vk, pipelineLayout, windowPass);

    Slot slots[slot_count];
    for (Slot& slot : slots) {
        // Created without the flag for resetting single command buffers: the loop resets the whole
        // pool instead.
        VkCommandPoolCreateInfo poolCreate{};
        poolCreate.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolCreate.queueFamilyIndex = device.graphicsQueueFamily;
        check_vk(vkCreateCommandPool(vk, &poolCreate, nullptr, &slot.pool));
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = slot.pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        check_vk(vkAllocateCommandBuffers(vk, &allocate, &slot.commands));
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // Starts signalled because the loop waits on the fence before the slot's first submission.
        // An unsignalled fence would make that first wait, which has no time limit, block forever.
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        check_vk(vkCreateFence(vk, &fence, nullptr, &slot.done));
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        check_vk(vkCreateSemaphore(vk, &semaphore, nullptr, &slot.acquired));
    }

    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f};
    const VkRect2D area{{0, 0}, extent};
    auto start = std::chrono::steady_clock::now();
    double cpuStart = 0.0;
    int frame = 0;
    for (; frame < frames && !glfwWindowShouldClose(window); ++frame) {
        // Restarts both clocks at the same point, so the wall time and CPU time cover the same
        // frames. The values set before the loop matter only if the window is closed before this
        // frame.
        if (frame == warm_up_frames) {
            start = std::chrono::steady_clock::now();
            cpuStart = process_cpu_seconds();
        }
        glfwPollEvents();
        Slot& slot = slots[frame % slot_count];
        // Waits until the slot's previous submission, two frames back, has finished. The fence is
        // then reset, as it must be unsignalled when it is submitted again.
        check_vk(vkWaitForFences(vk, 1, &slot.done, VK_TRUE, UINT64_MAX));
        check_vk(vkResetFences(vk, 1, &slot.done));
        uint32_t image = 0;
        // The image number is independent of the slot number. The call may return before the image
        // is free to be written; the semaphore tells the GPU when it is.
        check_vk(vkAcquireNextImageKHR(vk, swapchain.swapchain, UINT64_MAX, slot.acquired, VK_NULL_HANDLE, &image));

        check_vk(vkResetCommandPool(vk, slot.pool, 0));
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check_vk(vkBeginCommandBuffer(slot.commands, &begin));
        // Zero-initialised, so colour clears to transparent black. Depth is set to 1, the far end
        // of the range. The order matches the attachments of the offscreen pass.
        VkClearValue clears[2]{};
        clears[1].depthStencil.depth = 1.0f;
        VkRenderPassBeginInfo pass{};
        pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        pass.renderPass = offscreenPass;
        pass.framebuffer = offscreenFramebuffer;
        pass.renderArea = area;
        pass.clearValueCount = 2;
        pass.pClearValues = clears;
        // Nothing is drawn, yet the pass does its work: beginning it clears both images, and
        // ending it stores the colour and moves it to the layout for sampling.
        vkCmdBeginRenderPass(slot.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdEndRenderPass(slot.commands);

        // Reuses the structure with the same render area. The clear count drops to 1, so the
        // window's colour attachment takes clears[0].
        pass.renderPass = windowPass;
        pass.framebuffer = windowFramebuffers[image];
        pass.clearValueCount = 1;
        vkCmdBeginRenderPass(slot.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdSetViewport(slot.commands, 0, 1, &viewport);
        vkCmdSetScissor(slot.commands, 0, 1, &area);
        vkCmdBindPipeline(slot.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(slot.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &descriptorSet, 0,
                                nullptr);
        vkCmdDraw(slot.commands, 3, 1, 0, 0);
        vkCmdEndRenderPass(slot.commands);
        check_vk(vkEndCommandBuffer(slot.commands));

        // Holds back only the colour output stage, so earlier stages may start before the image is
        // available. It has to match the source stage of the window pass's dependency.
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &slot.acquired;
        submit.pWaitDstStageMask = &waitStage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &slot.commands;
        submit.signalSemaphoreCount = 1;
        // Chosen by image, not by slot: the slot's fence says that drawing is done, but not that
        // presentation has finished waiting on the semaphore.
        submit.pSignalSemaphores = &rendered[image];
        check_vk(vkQueueSubmit(device.graphicsQueue, 1, &submit, slot.done));

        VkPresentInfoKHR present{};

        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &rendered[image];
        present.swapchainCount = 1;
        present.pSwapchains = &swapchain.swapchain;
        present.pImageIndices = &image;
        check_vk(vkQueuePresentKHR(device.graphicsQueue, &present));
    }
    // Brings the GPU work of the last frames inside the measured time, and guarantees that nothing
    // is in use when the objects are destroyed below.
    check_vk(vkDeviceWaitIdle(vk));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = process_cpu_seconds() - cpuStart;
    // A full default run counts 600 - 20 = 580 frames. In 2.9 s of wall time and 0.58 s of CPU
    // time that prints 200.0 frames/s and 1.00 ms CPU per frame.
    const int counted = frame - warm_up_frames;
    // Closing the window during the warm-up gives zero or less: no line is printed and the
    // divisions are avoided, but the program still returns 0.
    if (counted > 0) {
        std::printf("two-pass reference %ux%u: %d frames in %.2f s, %.1f frames/s, %.2f ms CPU per frame\n",
                    extent.width, extent.height, counted, seconds, counted / seconds, cpuSeconds * 1000.0 / counted);
    }

    for (Slot& slot : slots) {
        vkDestroySemaphore(vk, slot.acquired, nullptr);
        vkDestroyFence(vk, slot.done, nullptr);
        // Frees the slot's command buffer along with the pool, just as destroying the descriptor
        // pool below frees its set.
        vkDestroyCommandPool(vk, slot.pool, nullptr);
    }
    vkDestroyPipeline(vk, pipeline, nullptr);
    vkDestroyPipelineLayout(vk, pipelineLayout, nullptr);
    vkDestroyDescriptorPool(vk, descriptorPool, nullptr);
    vkDestroyDescriptorSetLayout(vk, setLayout, nullptr);
    vkDestroySampler(vk, sampler, nullptr);
    for (size_t i = 0; i < windowFramebuffers.size(); ++i) {
        vkDestroyFramebuffer(vk, windowFramebuffers[i], nullptr);
        vkDestroySemaphore(vk, rendered[i], nullptr);
        // The views have to be destroyed one by one, before the swapchain. The images behind them
        // belong to the swapchain and go with it.
        vkDestroyImageView(vk, swapchain.views[i], nullptr);
    }
    vkDestroyFramebuffer(vk, offscreenFramebuffer, nullptr);
    vkDestroyRenderPass(vk, windowPass, nullptr);
    vkDestroyRenderPass(vk, offscreenPass, nullptr);
    destroy_image(allocator, vk, depth);
    destroy_image(allocator, vk, colour);
    // Comes after the two images whose memory it manages and before the device it was created on.
    destroy_gpu_allocator(allocator);
    // From here the order is fixed by ownership: the swapchain goes before its device and surface,
    // the surface before the instance and the window it was made from, and GLFW ends last.
    vkDestroySwapchainKHR(vk, swapchain.swapchain, nullptr);
    vkDestroyDevice(vk, nullptr);
    vkDestroySurfaceKHR(instance.instance, surface, nullptr);
    vkDestroyInstance(instance.instance, nullptr);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
