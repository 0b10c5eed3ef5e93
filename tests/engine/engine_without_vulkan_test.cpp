#include "engine/destruction_observer.h"
#include "engine/vk_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::vector<std::string> destroyed;
void record(const char* kind, uint64_t)
{
    destroyed.emplace_back(kind);
}
} // namespace

// With no display the window library cannot start, so Vulkan counts as not
// supported: the window steps of init give up before touching anything, and
// the cleanup the entry point still calls must touch nothing either.
TEST(EngineWithoutVulkan, OpensNothingAndCleanupDoesNothing)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    destroyed.clear();
    set_destruction_observer(record);
    VkEngine engine;
    bool queuedCleanupRan = false;
    engine.cleanupQueue.push([&queuedCleanupRan] { queuedCleanupRan = true; });

    EXPECT_FALSE(engine.open_window(640, 480, false, "Zar Mun"));
    EXPECT_EQ(engine.window, nullptr);
    EXPECT_TRUE(engine.windowTitle.empty());
    EXPECT_EQ(engine.windowExtent.width, 1700u); // untouched
    EXPECT_EQ(engine.windowExtent.height, 900u);

    engine.cleanup();
    set_destruction_observer(nullptr);

    EXPECT_FALSE(queuedCleanupRan);
    EXPECT_EQ(engine.cleanupQueue.callbacks.size(), 1u);
    EXPECT_TRUE(destroyed.empty());
}
