// A render request checked against the production before any work: sizes,
// times, frame counts and file names, each refusal in one line.
#include "app/render/render_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Width and height differ, so a check that swapped them would show. They stand for the window size
// that a render falls back on when no size is given.
constexpr uint32_t window_width = 1700;
constexpr uint32_t window_height = 900;

CommandLine video(const char* path = "out.mp4")
{
    CommandLine line;
    line.mode = RunMode::render_video;
    line.outputPath = path;
    return line;
}

// Both defaults end in the extension their mode demands, so a case that changes something else is
// not refused for its file name.
CommandLine still(double seconds, const char* path = "out.png")
{
    CommandLine line;
    line.mode = RunMode::render_still;
    line.stillSeconds = seconds;
    line.outputPath = path;
    return line;
}

TEST(RenderSettings, AVideoByDefaultIsTheWholeProductionAt60AtTheWindowSize)
{
    RenderSettings settings;
    ASSERT_EQ(check_render(video(), window_width, window_height, &settings), "");
    EXPECT_TRUE(settings.video);
    EXPECT_EQ(settings.output, "out.mp4");
    EXPECT_EQ(settings.width, window_width);
    EXPECT_EQ(settings.height, window_height);
    EXPECT_EQ(settings.fps, 60);
    EXPECT_EQ(settings.from, 0.0);
    // The production runs 122 s, so 60 frames a second give 7320 frames.
    EXPECT_EQ(settings.frameCount, 122 * 60);
    EXPECT_FALSE(settings.lightsStrip);
}

// One accepted range. The time at to is not itself rendered, so frames is (to - from) * fps: from
// 1 to 2 at 12 a second is 12 frames, not 13. An empty size means the window's.
struct RangeCase {
    int fps;
    double from;
    double to;
    const char* size;
    int64_t frames;
    uint32_t width;
    uint32_t height;
};

class VideoRange : public testing::TestWithParam<RangeCase> {};

TEST_P(VideoRange, GivesItsFramesAndTimes)
{
    const RangeCase& c = GetParam();
    // The upper-case extension is deliberate: the check for .mp4 must ignore case.
    CommandLine line = video("Clip.MP4");
    line.fps = c.fps;
    line.from = c.from;
    line.to = c.to;
    line.size = c.size;
    line.lightsStrip = true;
    RenderSettings settings;
    ASSERT_EQ(check_render(line, window_width, window_height, &settings), "");
    EXPECT_EQ(settings.frameCount, c.frames);
    EXPECT_EQ(settings.width, c.width);
    EXPECT_EQ(settings.height, c.height);
    EXPECT_TRUE(settings.lightsStrip);
    // Frame 0 has to be exactly from. The time after the last frame is calculated, so it may
    // differ from to by a few units in the last place.
    EXPECT_EQ(frame_time(settings, 0), c.from);
    EXPECT_DOUBLE_EQ(frame_time(settings, c.frames), c.to) << "the frame after the last is at the end";
}

// The sizes touch both limits, 1 and 8192, and 240 is the highest frame rate. The 110.4 row guards
// the rounding: in doubles (122 - 110.4) * 25 comes out just under 290, so plain truncation would
// lose a frame.
const RangeCase range_cases[] = {
    {12, 1.0, 2.0, "160x90", 12, 160, 90},
    {60, 0.0, 122.0, "1x1", 7320, 1, 1},
    {25, 110.4, 122.0, "8192x8192", 290, 8192, 8192},
    {240, 3.0, 3.5, "", 120, window_width, window_height},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoRange, testing::ValuesIn(range_cases));

TEST(RenderSettings, AStillIsOneFrameAtItsTime)
{
    // The very end of the production is still a valid time for a still. The size is a quarter of
    // the window's each way, so the two can't be confused.
    CommandLine line = still(122.0);
    line.size = "425x225";
    RenderSettings settings;
    ASSERT_EQ(check_render(line, window_width, window_height, &settings), "");
    EXPECT_FALSE(settings.video);
    EXPECT_EQ(settings.frameCount, 1);
    EXPECT_EQ(frame_time(settings, 0), 122.0);
    EXPECT_EQ(settings.width, 425u);
    EXPECT_EQ(settings.height, 225u);
}

// One refused request. The window width varies by case because one refusal comes from the window
// itself, and said must not be empty, since an empty string is found in any text.
struct RefusalCase {
    const char* name;
    CommandLine line;
    uint32_t windowWidth;
    const char* said;
};

// Changes its own copy and returns it, so a table row can be built in one expression. The lambdas
// must capture nothing, or they would not convert to the function pointer.
CommandLine with(CommandLine line, void (*change)(CommandLine&))
{
    change(line);
    return line;
}

class RefusedRender : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedRender, SaysWhyInOneLineAndLeavesTheSettingsAlone)
{
    RenderSettings settings;
    // A frame rate outside 1 to 240, which no accepted request could produce. If it is still there
    // afterwards, the refusal did not write it.
    settings.fps = -7;
    const std::string error = check_render(GetParam().line, GetParam().windowWidth, window_height, &settings);
    // An accepted request returns an empty string, which holds no expected text, so it fails here.
    EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(settings.fps, -7);
}

// A size that reads as a number but is out of range (0, 8193) gets the limits, while 99999999999,
// too big for 32 bits, is refused as no size at all. The value 122.0000001 must be shown in full:
// at six digits it would print as 122, which is allowed. NaN compares false with everything, so a
// plain below-or-above test would let it through.
const RefusalCase refusal_cases[] = {
    {"VideoNotMp4", video("out.avi"), window_width, "--render: \"out.avi\" does not end in .mp4"},
    {"VideoWithoutExtension", video("out"), window_width, "does not end in .mp4"},
    {"StillNotPng", still(3, "out.jpg"), window_width, "--still: \"out.jpg\" does not end in .png"},
    {"SizeWithoutHeight", with(video(), [](CommandLine& l) { l.size = "640x"; }), window_width,
     "--size: \"640x\" is not WIDTHxHEIGHT in pixels"},
    {"SizeWords", with(video(), [](CommandLine& l) { l.size = "big"; }), window_width, "\"big\" is not WIDTHxHEIGHT"},
    {"SizeNegative", with(video(), [](CommandLine& l) { l.size = "-640x360"; }), window_width, "is not WIDTHxHEIGHT"},
    {"SizeZero", with(video(), [](CommandLine& l) { l.size = "0x360"; }), window_width,
     "--size 0x360: width and height must be from 1 to 8192 pixels"},
    {"SizeTooLarge", with(video(), [](CommandLine& l) { l.size = "8193x100"; }), window_width,
     "must be from 1 to 8192"},
    {"SizeHuge", with(video(), [](CommandLine& l) { l.size = "99999999999x1"; }), window_width, "is not WIDTHxHEIGHT"},
    {"WindowTooLargeForARender", video(), 20000, "The window size in config.toml, 20000 x 900, is larger"},
    {"FpsZero", with(video(), [](CommandLine& l) { l.fps = 0; }), window_width,
     "--fps 0: the frame rate must be from 1 to 240"},
    {"FpsNegative", with(video(), [](CommandLine& l) { l.fps = -1; }), window_width,
     "--fps -1: the frame rate must be from 1 to 240"},
    {"FpsTooHigh", with(video(), [](CommandLine& l) { l.fps = 241; }), window_width, "--fps 241"},
    {"FromNegative", with(video(), [](CommandLine& l) { l.from = -1.0; }), window_width,
     "--from -1 is outside the production (0 to 122 s)"},
    {"FromPastTheEnd", with(video(), [](CommandLine& l) { l.from = 130.0; }), window_width,
     "--from 130 is outside the production"},
    {"ToPastTheEnd", with(video(), [](CommandLine& l) { l.to = 122.5; }), window_width,
     "--to 122.5 is outside the production"},
    {"ToJustPastTheEnd", with(video(), [](CommandLine& l) { l.to = 122.0000001; }), window_width,
     "--to 122.0000001 is outside the production"},
    {"FromEqualsTo",
     with(video(),
          [](CommandLine& l) {
              // Equal times leave nothing to render, since the end is not included.
              l.from = 5.0;
              l.to = 5.0;
          }),
     window_width, "--from 5 is not before --to 5"},
    {"FromAfterTo",
     with(video(),
          [](CommandLine& l) {
              // Each time is inside the production on its own, so only their order can be refused.
              l.from = 9.0;
              l.to = 4.0;
          }),
     window_width, "--from 9 is not before --to 4"},
    {"FromNotANumber", with(video(), [](CommandLine& l) { l.from = std::nan(""); }), window_width,
     "--from nan is outside the production"},
    {"NoWholeFrame",
     with(video(),
          [](CommandLine& l) {
              // 0.001 s at the default 60 frames a second is 0.06 of a frame, so the count comes
              // to zero although from is before to.
              l.from = 1.0;
              l.to = 1.001;
          }),
     window_width, "holds no frame at 60 frames per second"},
    {"StillBeforeTheStart", still(-0.5), window_width, "--still -0.5 is outside the production"},
    {"StillAfterTheEnd", still(200), window_width, "--still 200 is outside the production"},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRender, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
