#pragma once
#include "engine/vk_engine.h"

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
