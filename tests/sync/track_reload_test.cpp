// A track file rewritten while the production plays: read again beside the
// frames, never half, and put in place only by the thread that evaluates.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sync/track_evaluation.h"
#include "sync/track_file_watch.h"
#include "sync/track_reloader.h"
#include "sync/track_store.h"
#include "tests/support/temp_directory.h"
#include "tests/support/reloader_looks.h"
#include "tests/support/track_file_bytes.h"
#include "tests/support/track_key_expectations.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using FileBytes = TrackFileBytes;

const char* const file_name = "sync_LightFront.track";
const std::vector<TrackKey> first_keys = {{0, 1.0f, 1}, {10, 2.0f, 0}};
const std::vector<unsigned char> first_file = FileBytes{}.i32(2).key(0, 1.0f, 1).key(10, 2.0f, 0).bytes;

class TrackReload : public testing::Test {
protected:
    void SetUp() override
    {
        device = create_track_device("sync");
        ASSERT_NE(device, nullptr);
        set_track_device(device);
        write_bytes(file_name, first_file);
        track = find_or_load_track("LightFront");
        ASSERT_NE(track, nullptr);
    }
    void TearDown() override { destroy_track_device(device); }

    // Each version is put in place whole, as the compiler does, and carries
    // a time of its own, as edits seconds apart do.
    void write_version(const std::optional<std::vector<unsigned char>>& bytes)
    {
        if (!bytes) {
            fs::remove(file_name);
            return;
        }
        replace_whole(file_name, *bytes, {.later = std::chrono::seconds(++versions)});
    }

    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    TrackDevice* device = nullptr;
    Track* track = nullptr;
    int versions = 0;
};

TEST_F(TrackReload, WatchTakesWholeFilesAndSaysOnceWhyItLeftTheOthers)
{
    TrackFileWatch watch = watch_track_files(*device);
    ASSERT_EQ(watch.stamps.size(), 1u);
    TrackFileStamp& stamp = watch.stamps.front();
    const std::string left = "tracks: \"sync_LightFront.track\" left as it was: ";
    struct Step {
        const char* what;
        std::optional<std::vector<unsigned char>> file; // none: the file is gone
        bool changed;                                   // false: the file is left as the step before
        std::optional<std::vector<TrackKey>> taken;     // keys handed over
        std::string notice;                             // empty: nothing said
    } const steps[] = {
        {"unchanged", std::nullopt, false, std::nullopt, ""},
        {"caught half written", FileBytes{}.i32(3).key(0, 7.0f, 1).bytes, true, std::nullopt,
         left + "its key count 3 needs 31 bytes; it holds 13"},
        {"still half written", std::nullopt, false, std::nullopt, ""},
        {"the same problem, written again", FileBytes{}.i32(3).key(0, 8.0f, 1).bytes, true, std::nullopt, ""},
        {"negative count", FileBytes{}.i32(-1).key(0, 7.0f, 1).bytes, true, std::nullopt,
         left + "its key count is -1, which is negative"},
        {"whole", FileBytes{}.i32(1).key(5, 9.0f, 2).bytes, true, std::vector<TrackKey>{{5, 9.0f, 2}}, ""},
        {"truncated to nothing", std::vector<unsigned char>{}, true, std::nullopt,
         left + "it holds 0 bytes, too few for its 4-byte key count"},
        {"gone", std::nullopt, true, std::nullopt, ""},
        {"back, still empty", std::vector<unsigned char>{}, true, std::nullopt,
         left + "it holds 0 bytes, too few for its 4-byte key count"},
        {"no keys at all", FileBytes{}.i32(0).bytes, true, std::vector<TrackKey>{}, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.changed)
            write_version(step.file);
        TrackFileNews news;
        look_at_track_file_again(stamp, device->io, news);

        ASSERT_EQ(news.fresh.size(), step.taken ? 1u : 0u);
        if (step.taken) {
            const FreshTrackKeys& fresh = news.fresh.front();
            EXPECT_EQ(fresh.track, track);
            expect_keys({fresh.keys.get(), fresh.keys.get() + fresh.key_count}, *step.taken);
        }
        EXPECT_EQ(news.notices, step.notice.empty() ? std::vector<std::string>{} : std::vector{step.notice});
        expect_keys(keys_of(*track), first_keys); // the watch never touches the track
    }
}

TEST_F(TrackReload, HandsWholeTracksOverAndTheyArePutInPlaceWhenTaken)
{
    TrackReloader reloader(watch_track_files(*device), device->io, 1ms);
    std::vector<std::string> notices;
    write_version(FileBytes{}.i32(1).key(5, 9.0f, 2).bytes);
    wait_for_looks(reloader, 2);
    expect_keys(keys_of(*track), first_keys); // read, but not yet taken
    EXPECT_EQ(reloader.take_fresh_tracks(notices), 1);
    expect_keys(keys_of(*track), {{5, 9.0f, 2}});
    EXPECT_EQ(find_or_load_track("LightFront"), track) << "the track moved";
    EXPECT_EQ(reloader.take_fresh_tracks(notices), 0);
    EXPECT_TRUE(notices.empty());

    write_version(FileBytes{}.i32(-1).bytes);
    wait_for_looks(reloader, 2);
    EXPECT_EQ(reloader.take_fresh_tracks(notices), 0);
    EXPECT_EQ(notices, std::vector<std::string>{
                           "tracks: \"sync_LightFront.track\" left as it was: its key count is -1, which is negative"});
    expect_keys(keys_of(*track), {{5, 9.0f, 2}});
}

// The evaluating thread reads the track between takes while the helper
// reads each new version (under the sanitizers, any access of keys freed or
// half handed over fails the test), and the last version comes through.
TEST_F(TrackReload, EvaluationSeesWholeVersionsWhileFilesChange)
{
    TrackReloader reloader(watch_track_files(*device), device->io, 1ms);
    std::vector<std::string> notices;
    constexpr int last_version = 40;
    for (int version = 1; version <= last_version; ++version) {
        // One key, or two, with the version's number at row 0.
        FileBytes bytes;
        bytes.i32(1 + version % 2).key(0, float(version), 0);
        if (version % 2 == 1)
            bytes.key(100, 1000.0f, 0);
        write_version(bytes.bytes);
        for (int frame = 0; frame < 20; ++frame) {
            reloader.take_fresh_tracks(notices);
            const double value = evaluate_track(*track, 0.0);
            EXPECT_TRUE(value >= 1.0 && value <= version && value == double(int(value))) << value;
            std::this_thread::sleep_for(100us);
        }
    }
    wait_for_looks(reloader, 2);
    reloader.take_fresh_tracks(notices);
    EXPECT_EQ(evaluate_track(*track, 0.0), double(last_version));
    EXPECT_TRUE(notices.empty()) << notices.front();
}

} // namespace
