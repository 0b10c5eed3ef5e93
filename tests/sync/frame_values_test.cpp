#include <gtest/gtest.h>

#include <string>

#include "sync/frame_values.h"
#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"
#include "sync/track_writer.h"
#include "tests/support/temp_directory.h"

namespace {

// A clock that moves on by a second every time it is read, and counts.
int clock_reads = 0;
double moving_clock()
{
    ++clock_reads;
    return static_cast<double>(clock_reads);
}

// Each production track rises by its own step per row from its own start:
// track i is 100 * i + row, so a value names both the track and the row.
class FrameValuesTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        clock_reads = 0;
        float start = 0.0f;
        for (const char* name : track_names::production_tracks) {
            const std::string path = track_file_path("sync", name);
            ASSERT_TRUE(write_track_file(path, {{0, start, 1}, {1000, start + 1000.0f, 0}}));
            start += 100.0f;
        }
        device = create_track_device("sync");
        set_track_device(device);
        for (const char* name : track_names::production_tracks) {
            ASSERT_NE(register_track(name), nullptr);
        }
        set_music_clock(moving_clock);
    }
    void TearDown() override
    {
        set_music_clock(nullptr);
        destroy_track_device(device);
        set_track_device(nullptr);
    }

    TempDirectory directory{"frame-values", {.becomeWorkingDirectory = true}};
    TrackDevice* device = nullptr;
};

// The value track number `index` of the production list has at `row`.
float expected(int index, double row) { return static_cast<float>(100.0 * index + row); }

TEST_F(FrameValuesTest, EveryTrackIsReadAtTheOneMomentTheClockWasReadOnce)
{
    const FrameValues values = frame_values_now();
    EXPECT_EQ(clock_reads, 1);
    EXPECT_EQ(values.productionTime, 1.0);
    EXPECT_EQ(values.row, 10.0);

    // The order of the production list: planetX, planetY, planetZ, planetRot,
    // Z, A, R, M, U, N, LightFront, LightBack, LightLeft, LightRight.
    EXPECT_FLOAT_EQ(values.planet.x, expected(0, 10.0));
    EXPECT_FLOAT_EQ(values.planet.y, expected(1, 10.0));
    EXPECT_FLOAT_EQ(values.planet.z, expected(2, 10.0));
    EXPECT_FLOAT_EQ(values.planet.rotation, expected(3, 10.0));
    for (int letter = 0; letter < static_cast<int>(title_letter_count); ++letter) {
        EXPECT_FLOAT_EQ(values.letterReveal[letter], expected(4 + letter, 10.0)) << letter;
    }
    EXPECT_FLOAT_EQ(values.lights.front, expected(10, 10.0));
    EXPECT_FLOAT_EQ(values.lights.back, expected(11, 10.0));
    EXPECT_FLOAT_EQ(values.lights.left, expected(12, 10.0));
    EXPECT_FLOAT_EQ(values.lights.right, expected(13, 10.0));
}

TEST_F(FrameValuesTest, TheNextFrameTakesTheNextMoment)
{
    frame_values_now();
    const FrameValues second = frame_values_now();
    EXPECT_EQ(clock_reads, 2);
    EXPECT_EQ(second.productionTime, 2.0);
    EXPECT_FLOAT_EQ(second.planet.x, expected(0, 20.0));
    EXPECT_FLOAT_EQ(second.lights.right, expected(13, 20.0));
}

TEST_F(FrameValuesTest, AGivenTimeReadsNoClock)
{
    const FrameValues values = frame_values_at(12.34);
    EXPECT_EQ(clock_reads, 0);
    EXPECT_EQ(values.productionTime, 12.34);
    EXPECT_DOUBLE_EQ(values.row, 123.4);
    EXPECT_FLOAT_EQ(values.letterReveal[5], expected(9, 123.4));
    // The same as a lone look-up of that track at that moment.
    EXPECT_EQ(values.planet.z, track_value_at(track_names::planetZ, values.row));
}

} // namespace
