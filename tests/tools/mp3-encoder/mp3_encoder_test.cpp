/*
 * Hands the MP3 encoder inputs it must refuse and checks that each call returns false, gives the
 * expected reason and leaves no file at the output path. One parameterised test body serves the
 * whole table, and each case works in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include "tests/support/temp_directory.h"
#include "tools/mp3-encoder/mp3_encoder.h"

namespace {

struct RefusedInput {
    const char* name;
    std::vector<int16_t> samples;
    int rate;
    int channels;
    bool in_missing_folder;
    const char* reason;
};

// Test names show the case, not its bytes.
void PrintTo(const RefusedInput& c, std::ostream* out)
{
    *out << c.name;
}

class EncoderRefuses : public testing::TestWithParam<RefusedInput> {};

TEST_P(EncoderRefuses, ReturnsFalseWithAReasonAndWritesNothing)
{
    const RefusedInput& input = GetParam();
    TempDirectory scratch("app-test");
    const auto path = input.in_missing_folder ? scratch.file("no-such-folder/out.mp3") : scratch.file("out.mp3");
    std::string error;
    EXPECT_FALSE(encode_mp3(path.string(), input.samples, input.rate, input.channels, &error));
    EXPECT_NE(error.find(input.reason), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each row breaks one rule and keeps the others, so its reason points to a single cause: 3 samples
// over 2 channels, for instance, make one and a half frames.
INSTANTIATE_TEST_SUITE_P(
    Inputs, EncoderRefuses,
    testing::Values(RefusedInput{"three_channels", {0, 0, 0}, 44100, 3, false, "channels"},
                    RefusedInput{"odd_rate", {0, 0}, 44101, 2, false, "44101 Hz"},
                    RefusedInput{"half_a_stereo_frame", {1, 2, 3}, 44100, 2, false, "whole number of frames"},
                    RefusedInput{"unwritable_path", {0, 0}, 44100, 2, true, "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
