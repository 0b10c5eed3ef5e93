#pragma once
#include "engine/vk_engine.h"

// Brings `engine` up to the point where one-shot submissions work (window,
// device, swapchain, command pools, render pass and framebuffers, fences);
// false, with nothing more done, when the window with Vulkan support cannot
// be opened.
bool bring_up_for_one_shots(VkEngine& engine, int width, int height, const char* windowTitle);

// An engine brought up to the point where one-shot submissions work (window,
// device, swapchain, command pools, render pass and framebuffers, fences),
// cleaned up when the test ends. A failed bring-up fails the test and leaves
// `ready` false.
class GpuTestEngine {
public:
    explicit GpuTestEngine(const char* windowTitle);
    ~GpuTestEngine();
    GpuTestEngine(const GpuTestEngine&) = delete;
    GpuTestEngine& operator=(const GpuTestEngine&) = delete;

    VkEngine engine;
    bool ready = false;
};
