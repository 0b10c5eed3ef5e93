#include "engine/destruction_observer.h"
#include "engine/vk_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> destroyed;
void record(const char* kind, uint64_t) { destroyed.emplace_back(kind); }
} // namespace

// An engine whose init stopped early (no Vulkan) is cleaned up all the same
// by the entry point: that must touch nothing.
TEST(EngineCleanup, DoesNothingWhenInitDidNotComplete)
{
    destroyed.clear();
    set_destruction_observer(record);
    VkEngine engine;
    bool cleanupRan = false;
    engine.cleanupQueue.push([&cleanupRan] { cleanupRan = true; });

    engine.cleanup();
    set_destruction_observer(nullptr);

    EXPECT_FALSE(cleanupRan);
    EXPECT_EQ(engine.cleanupQueue.callbacks.size(), 1u);
    EXPECT_TRUE(destroyed.empty());
}
