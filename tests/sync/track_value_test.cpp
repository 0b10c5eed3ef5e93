#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sync/frame_values.h"
#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_names.h"
#include "sync/track_writer.h"
#include "tests/support/temp_directory.h"

namespace {

double fake_seconds = 0.0;
double fake_clock()
{
    return fake_seconds;
}

// The cache is keyed by name and lives for the whole process, so every
// test uses names of its own.
class TrackValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_seconds = 0.0;
        set_music_clock(fake_clock);
        device = create_track_device("sync");
        set_track_device(device);
    }
    void TearDown() override
    {
        set_music_clock(nullptr);
        destroy_track_device(device);
        set_track_device(nullptr);
    }

    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    TrackDevice* device = nullptr;
};

// A clock that moves on by a second every time it is read, and counts.
int clock_reads = 0;
double moving_clock()
{
    ++clock_reads;
    return static_cast<double>(clock_reads);
}

// Every production track rises by one a row from its own start: track i of
// the production list is 100 * i + row, so a value names both the track and
// the row. The clock then moves on by a second at every reading.
void register_rising_production_tracks()
{
    float start = 0.0f;
    for (const char* name : track_names::production_tracks) {
        ASSERT_TRUE(write_track_file(track_file_path("sync", name), {{0, start, 1}, {1000, start + 1000.0f, 0}}));
        ASSERT_NE(register_track(name), nullptr);
        start += 100.0f;
    }
    clock_reads = 0;
    set_music_clock(moving_clock);
}

// The value track number `index` of the production list has at `row`.
float expected(int index, double row)
{
    return static_cast<float>(100.0 * index + row);
}

TEST_F(TrackValueTest, AFramesValuesAreAllReadAtTheOneMomentTheClockWasReadOnce)
{
    ASSERT_NO_FATAL_FAILURE(register_rising_production_tracks());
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

TEST_F(TrackValueTest, TheNextFramesValuesTakeTheNextMoment)
{
    ASSERT_NO_FATAL_FAILURE(register_rising_production_tracks());
    frame_values_now();
    const FrameValues second = frame_values_now();
    EXPECT_EQ(clock_reads, 2);
    EXPECT_EQ(second.productionTime, 2.0);
    EXPECT_FLOAT_EQ(second.planet.x, expected(0, 20.0));
    EXPECT_FLOAT_EQ(second.lights.right, expected(13, 20.0));
}

TEST_F(TrackValueTest, FrameValuesAtAGivenTimeReadNoClock)
{
    ASSERT_NO_FATAL_FAILURE(register_rising_production_tracks());
    const FrameValues values = frame_values_at(12.34);
    EXPECT_EQ(clock_reads, 0);
    EXPECT_EQ(values.productionTime, 12.34);
    EXPECT_DOUBLE_EQ(values.row, 123.4);
    EXPECT_FLOAT_EQ(values.letterReveal[5], expected(9, 123.4));
    // The same as a lone look-up of that track at that moment.
    EXPECT_EQ(values.planet.z, track_value_at(track_names::planetZ, values.row));
}

} // namespace

TEST_F(TrackValueTest, FirstLookupOfAnUnregisteredNameGivesZeroThenTheValue)
{
    static const char name[] = "unregistered";
    ASSERT_TRUE(write_track_file("sync_unregistered.track", {{0, 6.0f, 0}}));
    EXPECT_EQ(track_value(name), 0.0f);
    EXPECT_EQ(track_value(name), 6.0f);
}

TEST_F(TrackValueTest, ReadsTheRowFromTheMusicClockAtTenRowsASecond)
{
    static const char name[] = "clocked";
    ASSERT_TRUE(
        write_track_file("sync_clocked.track", {{100, 0.0f, 1}, {123, 0.0f, 1}, {124, 10.0f, 0}, {200, -1.0f, 0}}));
    ASSERT_NE(register_track(name), nullptr);
    struct Case {
        double seconds;
        float value;
    } const cases[] = {
        {12.34, 4.0f}, // row 123.4: the segment of row 123
        {12.3, 0.0f},   {12.35, 5.0f}, {12.4, 10.0f}, {0.0, 0.0f},
        {19.99, 10.0f}, {20.0, -1.0f}, {-5.0, 0.0f},  {1e12, -1.0f},
    };
    for (const Case& c : cases) {
        fake_seconds = c.seconds;
        EXPECT_NEAR(track_value(name), c.value, 1e-4) << c.seconds << " s";
    }
}

TEST_F(TrackValueTest, CacheIsKeyedByTheNamesText)
{
    static const char name[] = "addressed";
    static const char same_text[] = "addressed"; // as another file's constant would be
    ASSERT_NE(static_cast<const void*>(name), static_cast<const void*>(same_text));
    ASSERT_TRUE(write_track_file("sync_addressed.track", {{0, 2.0f, 0}}));
    Track* track = register_track(name);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track_value(name), 2.0f);
    EXPECT_EQ(track_value(same_text), 2.0f);     // the same entry from its first look-up
    EXPECT_EQ(register_track(same_text), track); // and it is the same track
}

// A second engine in the process makes its tracks again: the cache must not
// keep pointing at the tracks the first one freed.
TEST_F(TrackValueTest, TracksMadeAgainAfterTheirDeviceWentAreReadAfresh)
{
    static const char name[] = "remade";
    ASSERT_TRUE(write_track_file("sync_remade.track", {{0, 1.0f, 0}}));
    ASSERT_NE(register_track(name), nullptr);
    EXPECT_EQ(track_value(name), 1.0f);
    destroy_track_device(device);

    ASSERT_TRUE(write_track_file("sync_remade.track", {{0, 9.0f, 0}}));
    device = create_track_device("sync");
    set_track_device(device);
    EXPECT_EQ(track_value(name), 0.0f); // not registered with this device yet
    EXPECT_EQ(track_value(name), 9.0f);
    ASSERT_NE(register_track(name), nullptr);
    EXPECT_EQ(track_value(name), 9.0f);
}

// Only the entries of the device that goes are dropped.
TEST_F(TrackValueTest, DestroyingAnotherDeviceKeepsTheCurrentTracks)
{
    static const char kept[] = "kept_track";
    ASSERT_TRUE(write_track_file("sync_kept_track.track", {{0, 4.0f, 0}}));
    ASSERT_NE(register_track(kept), nullptr);
    TrackDevice* other = create_track_device("other");
    destroy_track_device(other);
    EXPECT_EQ(track_value(kept), 4.0f);
}

TEST_F(TrackValueTest, RegisteringAgainReplacesTheCachedTrack)
{
    static const char name[] = "replaced";
    ASSERT_TRUE(write_track_file("sync_replaced.track", {{0, 1.0f, 0}}));
    register_track(name);
    EXPECT_EQ(track_value(name), 1.0f);

    std::filesystem::create_directory("other");
    ASSERT_TRUE(write_track_file("other_replaced.track", {{0, 9.0f, 0}}));
    TrackDevice* other = create_track_device("other");
    set_track_device(other);
    register_track(name);
    EXPECT_EQ(track_value(name), 9.0f);
    destroy_track_device(other);
}

TEST_F(TrackValueTest, TrackThatCouldNotBeMadeGivesZero)
{
    static const char name[] = "deviceless";
    ASSERT_TRUE(write_track_file("sync_deviceless.track", {{0, 3.0f, 0}}));
    set_track_device(nullptr);
    EXPECT_EQ(register_track(name), nullptr);
    EXPECT_EQ(track_value(name), 0.0f);
    EXPECT_EQ(track_value(name), 0.0f);
}
