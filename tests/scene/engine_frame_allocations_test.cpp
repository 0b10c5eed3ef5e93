// The engine brought up in this process on fixture files, under the virtual
// display: after the first frame, drawing must not touch the heap from our
// own code (the driver and the window library may do as they please).
#include "engine/vk_engine.h"
#include "scene/frame_loop.h"
#include "sync/frame_values.h"
#include "sync/music_clock.h"
#include "sync/track_names.h"
#include "tests/scene/allocation_counter.h"
#include "tests/support/fixture_production.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A clock that moves on by one 60th of a second at every reading.
double fake_music_seconds()
{
    static double seconds = 0.0;
    seconds += 1.0 / 60.0;
    return seconds;
}

// Guards the test against a counter that sees nothing.
TEST(OwnAllocationCounter, SeesAnAllocationOfOurOwn)
{
    start_counting_own_allocations();
    std::string* volatile kept = new std::string(200, 'x');
    const size_t counted = stop_counting_own_allocations();
    delete kept;
    EXPECT_GE(counted, 1u);
}

TEST(EngineFrames, AllocateNothingOfOurOwnAfterTheFirst)
{
    FixtureOptions options;
    options.width = 320;
    options.height = 180;
    options.musicSeconds = 2.0;
    // Every letter shown and moving, the planet turning: the whole frame path.
    for (const char* letter : track_names::letter_tracks) {
        options.tracks.push_back({letter, {TrackKey{0, 0.0f, 1}, TrackKey{20, 1.0f, 0}}});
    }
    options.tracks.push_back({track_names::planetRot, {TrackKey{0, 0.0f, 1}, TrackKey{100, 6.0f, 0}}});
    options.tracks.push_back({track_names::planetZ, {TrackKey{0, -60.0f, 0}}});
    const TempDirectory folder("e2e-frame-allocations", {.becomeWorkingDirectory = true, .keepAfterFailure = true});
    write_production_files(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    VkEngine engine{};
    engine.init(options.width, options.height, false, "Zar Mun");
    ASSERT_TRUE(engine.initialized);
    set_music_clock(fake_music_seconds);

    draw_frame(engine, frame_values_now());
    constexpr int measured_frames = 30;
    start_counting_own_allocations();
    for (int i = 0; i < measured_frames; ++i) {
        draw_frame(engine, frame_values_now());
    }
    const size_t allocations = stop_counting_own_allocations();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(engine.frameCount, measured_frames + 1);
    EXPECT_GT(engine.productionTime, 0.0);
    engine.cleanup();
}

} // namespace
