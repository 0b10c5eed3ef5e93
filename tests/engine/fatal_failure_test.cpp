#include "engine/check_vk.h"
#include "engine/vk_bringup.h"
#include "tests/support/standard_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

struct FailureCase {
    const char* name;
    std::function<void()> fail;
    const char* expectedLine;
};

} // namespace

class VulkanFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(VulkanFailure, PrintsOneLineAndAborts)
{
    const FailureCase& c = GetParam();
    EXPECT_EXIT(
        {
            send_standard_output_to_error();
            c.fail();
        },
        testing::KilledBySignal(SIGABRT), c.expectedLine);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, VulkanFailure,
    testing::Values(
        // Positive codes are failures too.
        FailureCase{"suboptimal", [] { check_vk(VK_SUBOPTIMAL_KHR); }, "^Detected Vulkan error: 1000001003\n$"},
        FailureCase{"timeout", [] { check_vk(VK_TIMEOUT); }, "^Detected Vulkan error: 2\n$"},
        FailureCase{"device_lost", [] { check_vk(VK_ERROR_DEVICE_LOST); }, "^Detected Vulkan error: -4\n$"},
        FailureCase{"named_result",
                    [] { require_vk(VK_ERROR_OUT_OF_DEVICE_MEMORY, "Could not create the depth image"); },
                    "^Could not create the depth image: Vulkan error -2\n$"},
        FailureCase{"no_result", [] { fail_vk("No usable GPU: llvmpipe cannot present to the window"); },
                    "^No usable GPU: llvmpipe cannot present to the window\n$"},
        FailureCase{"swapchain_narrower", [] { require_swapchain_covers({1366, 900}, {1700, 900}); },
                    "^The window is only 1366 x 900 pixels, smaller than the configured 1700 x 900; "},
        FailureCase{"swapchain_lower", [] { require_swapchain_covers({1700, 768}, {1700, 900}); },
                    "^The window is only 1700 x 768 pixels, smaller than the configured 1700 x 900; "}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(VulkanSuccess, GoesOnSilently)
{
    EXPECT_EXIT(
        {
            send_standard_output_to_error();
            check_vk(VK_SUCCESS);
            require_vk(VK_SUCCESS, "Could not create anything");
            require_swapchain_covers({1700, 900}, {1700, 900});
            require_swapchain_covers({1920, 1080}, {1700, 900}); // larger is fine: drawn in the corner
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}
