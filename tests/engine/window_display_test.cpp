// Opening the window under Xvfb: a size the window system refuses ends the
// start-up with one plain line and status 1 instead of going on without a window.
#include "engine/vk_engine.h"
#include "tests/support/standard_output.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    int32_t width;
    int32_t height;
    const char* expectedLine;
};

} // namespace

class WindowSize : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, NonPositiveSizeEndsStartUpWithALine)
{
    const SizeCase& c = GetParam();
    EXPECT_EXIT(
        {
            send_standard_output_to_error();
            VkEngine engine;
            engine.open_window(c.width, c.height, false, "Zar Mun window test");
        },
        testing::ExitedWithCode(1), c.expectedLine);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowSize,
    testing::Values(SizeCase{0, 900, "^Cannot open a window of 0 x 900 pixels: width and height must be positive\n$"},
                    SizeCase{1700, -5,
                             "^Cannot open a window of 1700 x -5 pixels: width and height must be positive\n$"}));
