// A track file rewritten while the production plays: read again in place,
// never half.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sync/track_file_watch.h"
#include "sync/track_store.h"
#include "tests/support/temp_directory.h"
#include "tests/sync/track_file_bytes.h"
#include "tests/sync/track_key_expectations.h"

namespace {

using FileBytes = TrackFileBytes;

const std::vector<TrackKey> first_keys = {{0, 1.0f, 1}, {10, 2.0f, 0}};
const std::vector<unsigned char> first_file = FileBytes{}.i32(2).key(0, 1.0f, 1).key(10, 2.0f, 0).bytes;

class TrackReload : public testing::Test {
protected:
    void SetUp() override {
        device = create_track_device("sync");
        ASSERT_NE(device, nullptr);
        set_track_device(device);
        write_bytes("sync_LightFront.track", first_file);
        track = find_or_load_track("LightFront");
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override { destroy_track_device(device); }

    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    TrackDevice* device = nullptr;
    Track* track = nullptr;
};

TEST_F(TrackReload, TakesAWholeFileAndKeepsTheOldKeysOtherwise) {
    struct Case {
        const char* what;
        std::optional<std::vector<unsigned char>> file;  // none: the file is gone
        bool taken;
        std::vector<TrackKey> keys;
    } const cases[] = {
        {"a whole new file", FileBytes{}.i32(1).key(5, 9.0f, 2).bytes, true, {{5, 9.0f, 2}}},
        {"caught half written", FileBytes{}.i32(3).key(0, 7.0f, 1).i32(4).bytes, false, first_keys},
        {"truncated to nothing", std::vector<unsigned char>{}, false, first_keys},
        {"count cut short", FileBytes{}.byte(2).byte(0).bytes, false, first_keys},
        {"gone", std::nullopt, false, first_keys},
        {"no keys at all", FileBytes{}.i32(0).bytes, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track* const before = find_or_load_track("LightFront");
        write_bytes("sync_LightFront.track", first_file);
        ASSERT_TRUE(reload_track(*device, *track));
        if (c.file)
            write_bytes("sync_LightFront.track", *c.file);
        else
            std::filesystem::remove("sync_LightFront.track");

        EXPECT_EQ(reload_track(*device, *track), c.taken);
        expect_keys(keys_of(*track), c.keys);
        EXPECT_EQ(find_or_load_track("LightFront"), before) << "the track moved";
    }
}

TEST_F(TrackReload, WatchReadsOnlyChangedFilesAndRetriesAHalfWrittenOne) {
    write_bytes("sync_LightBack.track", FileBytes{}.i32(1).key(0, 3.0f, 0).bytes);
    Track* other = find_or_load_track("LightBack");
    TrackFileWatch watch = watch_track_files(*device);
    ASSERT_EQ(watch.stamps.size(), 2u);
    EXPECT_EQ(reload_changed_tracks(*device, watch), 0);

    write_bytes("sync_LightFront.track", FileBytes{}.i32(3).key(0, 7.0f, 1).bytes);  // half of it so far
    EXPECT_EQ(reload_changed_tracks(*device, watch), 0);
    expect_keys(keys_of(*track), first_keys);

    const std::vector<TrackKey> whole = {{0, 7.0f, 1}, {4, 8.0f, 1}, {9, 0.5f, 0}};
    write_bytes("sync_LightFront.track",
                FileBytes{}.i32(3).key(0, 7.0f, 1).key(4, 8.0f, 1).key(9, 0.5f, 0).bytes);
    EXPECT_EQ(reload_changed_tracks(*device, watch), 1);
    expect_keys(keys_of(*track), whole);
    expect_keys(keys_of(*other), {{0, 3.0f, 0}});
    EXPECT_EQ(reload_changed_tracks(*device, watch), 0) << "read again without a change";
}

}  // namespace
