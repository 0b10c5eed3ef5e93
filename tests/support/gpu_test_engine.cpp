/*
 * Takes the engine through its start-up steps one at a time, each building on what the one before
 * it made, and stops once the sync structures exist. The test class does this in its constructor
 * and hands the teardown to the engine's own cleanup.
 */
#include "tests/support/gpu_test_engine.h"

#include <gtest/gtest.h>

bool bring_up_for_one_shots(VkEngine& engine, int width, int height, const char* windowTitle)
{
    if (!engine.open_window(width, height, false, windowTitle)) {
        return false;
    }
    engine.init_gpu();
    engine.init_swapchain();
    engine.init_commands();
    // The framebuffer step owns the swapchain views' destruction.
    engine.init_default_renderpass();
    engine.init_framebuffers();
    engine.init_sync_structures();
    return true;
}

GpuTestEngine::GpuTestEngine(const char* windowTitle)
{
    ready = bring_up_for_one_shots(engine, 64, 64, windowTitle);
    if (!ready) {
        ADD_FAILURE() << "no Vulkan support for the test window";
    }
}

GpuTestEngine::~GpuTestEngine()
{
    engine.initialized = engine.device != VK_NULL_HANDLE; // every step these tests use has run
    engine.cleanup();
}
