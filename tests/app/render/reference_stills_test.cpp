// The generated production's picture at four times, rendered again and
// compared with the reference stills kept beside this file. After an
// intended change of the picture, scripts/update_reference_stills.sh makes
// them again, and the change says so.
#include "tests/app/render/render_checks.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;

namespace {

// lavapipe draws the same picture every time on one machine (the difference
// is 0 here); another Mesa or LLVM version may round texture filtering and
// sRGB encoding a unit or two differently. A real change of the picture (an
// object moved, a colour changed) goes far past both limits.
constexpr double max_mean_difference = 1.0; // per channel value, of 255
constexpr int far_apart = 24;
constexpr double max_share_far_apart = 0.005;

class ReferenceStill : public testing::TestWithParam<int> {};

TEST_P(ReferenceStill, MatchesTheReferencePicture)
{
    char name[32];
    std::snprintf(name, sizeof name, "still_%03ds.png", GetParam());
    const TempDirectory output("reference-still", {.keepAfterFailure = true});
    const CommandRun run =
        run_render(ZARMUN_PRODUCTION_DIR, "--still " + std::to_string(GetParam()) + " " +
                                              shell_quoted(output.file(name).string()) + " --size 425x225");
    ASSERT_EQ(run.status, 0);
    const Picture rendered = read_png(output.file(name));
    const Picture reference = read_png(fs::path(ZARMUN_REFERENCE_STILLS) / name);
    ASSERT_EQ(reference.width, 425u);
    ASSERT_EQ(reference.height, 225u);
    const PictureDifference apart = difference(rendered, reference, far_apart);
    EXPECT_LE(apart.meanPerChannel, max_mean_difference) << name;
    EXPECT_LE(apart.shareOver, max_share_far_apart) << name;
}

INSTANTIATE_TEST_SUITE_P(Seconds, ReferenceStill, testing::Values(3, 30, 60, 110));

} // namespace
