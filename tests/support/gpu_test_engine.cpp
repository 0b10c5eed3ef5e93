#include "tests/support/gpu_test_engine.h"

#include <gtest/gtest.h>

GpuTestEngine::GpuTestEngine(const char* windowTitle)
{
    if (!engine.open_window(64, 64, false, windowTitle)) {
        ADD_FAILURE() << "no Vulkan support for the test window";
        return;
    }
    engine.init_gpu();
    engine.init_swapchain();
    engine.init_commands();
    // The framebuffer step owns the swapchain views' destruction.
    engine.init_default_renderpass();
    engine.init_framebuffers();
    engine.init_sync_structures();
    ready = true;
}

GpuTestEngine::~GpuTestEngine()
{
    engine.initialized = engine.device != VK_NULL_HANDLE; // every step these tests use has run
    engine.cleanup();
}
