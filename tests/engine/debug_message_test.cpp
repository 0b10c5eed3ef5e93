#include "engine/debug_messenger.h"

#include <gtest/gtest.h>

// The test harness fails a run on any line starting "[WARNING: " or "[ERROR: ",
// so the heading must start exactly so.
TEST(DebugMessageHeading, SeverityThenTheJoinedTypeNames)
{
    struct Case {
        VkDebugUtilsMessageSeverityFlagBitsEXT severity;
        VkDebugUtilsMessageTypeFlagsEXT types;
        const char* expected;
    };
    const Case cases[] = {
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
         "[WARNING: Validation]"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT,
         VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
         "[ERROR: General | Performance]"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
         "[WARNING: Performance]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debug_message_heading(c.severity, c.types), c.expected);
    }
}
