/*
 * Runs the start-up checks in child processes through EXPECT_EXIT and compares how each child ends
 * and what it prints. A Vulkan failure must end in SIGABRT, a missing GPU in status 2 and a window
 * that is too large in status 1, while success prints nothing. EXPECT_EXIT looks at standard error
 * alone, so each child first redirects its standard output there.
 */
#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_bringup.h"
#include "tests/support/standard_output.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace {

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// and underscores. expectedLine is a regular expression, not plain text.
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

// The anchors ^ and $ pin the whole output, so a second printed line would fail a case.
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
        FailureCase{"no_result",
                    [] { fail_vk("Could not create the swapchain: the window surface offers no image format"); },
                    "^Could not create the swapchain: the window surface offers no image format\n$"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A machine with no device the program can use is not a failed call: the
// start ends as with no driver at all (README: status 2).
TEST(NoUsableGpu, EndsStartUpWithOneLineAndStatus2)
{
    EXPECT_EXIT(
        {
            send_standard_output_to_error();
            fail_without_gpu("No usable GPU: llvmpipe offers Vulkan 1.0, 1.1 is needed");
        },
        testing::ExitedWithCode(status_no_usable_gpu), "^No usable GPU: llvmpipe offers Vulkan 1.0, 1.1 is needed\n$");
    // The check above would follow the constant if it changed; this one holds the number itself.
    EXPECT_EQ(status_no_usable_gpu, 2);
}

TEST(VulkanSuccess, GoesOnSilently)
{
    // Status 0 comes from the last statement, so it shows that no check ended the process earlier.
    // A window of exactly the limit, 16384, must still pass.
    EXPECT_EXIT(
        {
            send_standard_output_to_error();
            check_vk(VK_SUCCESS);
            require_vk(VK_SUCCESS, "Could not create anything");
            require_window_fits({16384, 16384}, 16384);
            require_window_fits({1, 1}, 16384);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

// A size the GPU cannot make is the site's configuration, not a fault of the
// driver: a plain line and status 1, like the other start-up refusals.
TEST(WindowTooLarge, EndsStartUpWithTheSizeAndTheLimit)
{
    // One row is a single pixel too wide and the other is too high, so both sides are tested. The
    // brackets are escaped because the text is a regular expression.
    const struct {
        VkExtent2D window;
        const char* expectedLine;
    } cases[] = {
        {{16385, 900}, "^The window of 16385 x 900 pixels is larger than the GPU can draw \\(at most 16384 x 16384\\)"},
        {{1700, 100000},
         "^The window of 1700 x 100000 pixels is larger than the GPU can draw \\(at most 16384 x 16384\\)"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                send_standard_output_to_error();
                require_window_fits(c.window, 16384);
            },
            testing::ExitedWithCode(1), c.expectedLine);
    }
}
