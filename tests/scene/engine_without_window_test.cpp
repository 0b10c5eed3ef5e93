// The engine brought up for a render in this process, with DISPLAY unset:
// no window, no surface, no swapchain and no window-system extension, and
// every frame read back at the size asked for, at the clock's time.
#include "engine/vk_engine.h"
#include "scene/frame_loop.h"
#include "sync/frame_values.h"
#include "sync/music_clock.h"
#include "sync/track_names.h"
#include "tests/support/fixture_production.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The fixture's frame picture's size: the frame is composed texel for texel.
constexpr uint32_t width = 160;
constexpr uint32_t height = 90;

// Time stands still until a test assigns this, so the same moment can be drawn more than once.
double clock_seconds = 0.0;
double test_clock()
{
    return clock_seconds;
}

// The tests share one engine whose frame count runs on from test to test, so they use it only
// relative to its current value.
class EngineWithoutWindow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Unset before the engine starts, so that neither variable can lead it to a display. The
        // change lasts for the rest of the process.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        folder = new TempDirectory("render-engine", {.becomeWorkingDirectory = true, .keepAfterFailure = true});
        FixtureOptions options;
        options.musicSeconds = 1.0;
        // The planet crosses the picture in two seconds.
        options.tracks = {{track_names::planetX, {{0, -30.0f, 1}, {20, 30.0f, 0}}},
                          {track_names::planetZ, {{0, -60.0f, 0}}}};
        write_production_files(folder->path(), options);
        // The clock is a plain function pointer, which is why the time it returns is kept in a
        // variable of the namespace.
        set_music_clock(test_clock);
        engine = new VkEngine{};
        engine->init_without_window(width, height);
    }
    static void TearDownTestSuite()
    {
        engine->cleanup();
        delete engine;
        delete folder;
    }
    void SetUp() override { ASSERT_TRUE(engine->initialized); }

    // Draws one frame at the given time and returns a copy of its pixels.
    static std::vector<uint8_t> frame_at(double seconds)
    {
        clock_seconds = seconds;
        draw_to_final_target(*engine, frame_values_now());
        // Drawing has already advanced frameCount, so the frame just drawn is the one before it.
        const FinalPicture picture = engine->final_picture(engine->frameCount - 1);
        // Copied out so that it can still be compared after later draws. At four bytes a pixel, 96
        // × 54 gives 20736 bytes; the size_t comes first so that the product is not computed in 32
        // bits.
        return {picture.pixels, picture.pixels + size_t{picture.width} * picture.height * 4};
    }

    static inline TempDirectory* folder = nullptr;
    static inline VkEngine* engine = nullptr;
};

TEST_F(EngineWithoutWindow, HasNoWindowSurfaceSwapchainOrWindowSystemExtension)
{
    EXPECT_EQ(engine->window, nullptr);
    EXPECT_EQ(engine->surface, VK_NULL_HANDLE);
    EXPECT_EQ(engine->swapchain, VK_NULL_HANDLE);
    EXPECT_TRUE(engine->swapchainImages.empty());
    // Commands of extensions not enabled are not to be had.
    EXPECT_EQ(vkGetInstanceProcAddr(engine->instance, "vkCreateXlibSurfaceKHR"), nullptr);
    EXPECT_EQ(vkGetInstanceProcAddr(engine->instance, "vkDestroySurfaceKHR"), nullptr);
    EXPECT_EQ(vkGetDeviceProcAddr(engine->device, "vkCreateSwapchainKHR"), nullptr);
}

TEST_F(EngineWithoutWindow, DrawsIntoAnSrgbImageOfItsOwnAtTheSizeAskedFor)
{
    EXPECT_TRUE(engine->finalTarget.format == VK_FORMAT_B8G8R8A8_SRGB ||
                engine->finalTarget.format == VK_FORMAT_R8G8B8A8_SRGB);
    clock_seconds = 0.25;
    draw_to_final_target(*engine, frame_values_now());
    const FinalPicture picture = engine->final_picture(engine->frameCount - 1);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    // Both accepted formats hold the same channels in a different byte order, and the picture has
    // to say which one applies.
    EXPECT_EQ(picture.blueFirst, engine->finalTarget.format == VK_FORMAT_B8G8R8A8_SRGB);
}

TEST_F(EngineWithoutWindow, TwoFramesInFlightKeepTheirOwnPictures)
{
    // The reference: this frame is drawn and read back before another is started.
    const std::vector<uint8_t> alone = frame_at(1.0);
    clock_seconds = 1.0;
    draw_to_final_target(*engine, frame_values_now());
    clock_seconds = 0.0;
    draw_to_final_target(*engine, frame_values_now()); // drawn while the first is still to be read
    // Two frames have been drawn since the reference and neither has been read, so the earlier is
    // two behind the count.
    const FinalPicture first = engine->final_picture(engine->frameCount - 2);
    const std::vector<uint8_t> firstPixels(first.pixels, first.pixels + alone.size());
    EXPECT_EQ(firstPixels, alone);
    // Shows that the pictures at 0 and 1 second differ. If they were alike, the comparison above
    // would pass even with the first picture overwritten by the second.
    EXPECT_NE(frame_at(0.0), alone);
}

TEST_F(EngineWithoutWindow, EachFrameIsDrawnAtTheClocksTimeAndReadBack)
{
    const int32_t before = engine->frameCount;
    const std::vector<uint8_t> first = frame_at(0.5);
    // 0.5 and 1.5 are exact in binary, so the time can be compared without a tolerance.
    EXPECT_EQ(engine->productionTime, 0.5);
    const std::vector<uint8_t> later = frame_at(1.5);
    EXPECT_EQ(engine->productionTime, 1.5);
    const std::vector<uint8_t> again = frame_at(0.5);
    // One draw for each call of frame_at, and none besides.
    EXPECT_EQ(engine->frameCount, before + 3);
    EXPECT_NE(first, later) << "the planet moved between the two times";
    EXPECT_EQ(first, again) << "the same time, drawn from the other frame slot, gives the same picture";
}

TEST_F(EngineWithoutWindow, ComposingTexelForTexelGivesWhatFilteringGivesAtThePicturesSize)
{
    ASSERT_EQ(engine->framePicture->extent.width, width);
    ASSERT_EQ(engine->framePicture->extent.height, height);
    const std::vector<uint8_t> byTexel = frame_at(0.75);
    SceneObject& composing = engine->postProcessObjects[1];
    Material* const texelMaterial = composing.material;
    composing.material = engine->postProcessObjects[0].material; // the filtered composition
    const std::vector<uint8_t> filtered = frame_at(0.75);
    composing.material = texelMaterial;
    ASSERT_NE(texelMaterial, engine->postProcessObjects[0].material);
    ASSERT_EQ(byTexel.size(), filtered.size());
    // The grain is seeded by the time alone, so both frames have the same.
    size_t apart = 0;
    for (size_t i = 0; i < byTexel.size(); ++i) {
        apart += std::abs(int(byTexel[i]) - int(filtered[i])) > 1;
    }
    EXPECT_EQ(apart, 0u);
    EXPECT_NE(frame_at(0.75), frame_at(1.75)) << "the frame shows the moving scene";
}

} // namespace
