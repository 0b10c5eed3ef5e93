// What a track file's path may lead to besides a regular file (a FIFO, a
// folder, a device, through links or not) and what its size and count may
// claim: read only when that is safe and bounded, refused with a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sync/track_file_format.h"
#include "sync/track_file_reader.h"
#include "sync/track_file_watch.h"
#include "sync/track_reloader.h"
#include "sync/track_store.h"
#include "tests/support/standard_output.h"
#include "tests/support/temp_directory.h"
#include "tests/support/reloader_looks.h"
#include "tests/support/track_file_bytes.h"
#include "tests/support/track_key_expectations.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using FileBytes = TrackFileBytes;

// A failed ASSERT leaves only this helper, so the calling test goes on with its failure recorded.
// mkfifo also fails when something is already at the path.
void make_fifo(const fs::path& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// A file of that size holding only its count: the rest reads as zeros and
// takes no room on the disk.
void write_sparse(const fs::path& path, int32_t count, uint64_t size)
{
    write_bytes(path, FileBytes{}.i32(count).bytes);
    fs::resize_file(path, size);
}

// One layout and what reading it must give. key_count is the number of keys handed over, not the
// number the file claims: a file that claims 2 keys but is a byte short gives 1. problem is empty
// both for a whole file and for a missing one.
struct ReadCase {
    const char* what;
    std::function<void(const fs::path&)> lay_out; // puts something at the path
    TrackFileVerdict verdict;
    int32_t key_count;
    std::string problem;
};

} // namespace

TEST(TrackFileReading, ReadsOnlyARegularFileOfTheSizeItsCountNeeds)
{
    // The targets of the links live in a folder of their own, apart from the paths the cases are
    // laid out at.
    const TempDirectory folder("track-checks");
    const fs::path elsewhere = folder.file("elsewhere");
    fs::create_directory(elsewhere);
    make_fifo(elsewhere / "pipe");
    write_bytes(elsewhere / "keys.track", FileBytes{}.i32(1).key(3, 1.5f, 2).bytes);
    const int32_t above_limit = int32_t(most_track_keys) + 1;
    const int32_t largest_count = INT32_MAX;

    // A file needs 4 bytes for its count and 9 for each key, so 2 keys need 22 bytes. The short
    // case holds 4 + 9 + 4 + 4 = 21, which leaves one whole key; the case a byte over still gives
    // its single key.
    const ReadCase cases[] = {
        {"whole", [](const fs::path& p) { write_bytes(p, FileBytes{}.i32(2).key(0, 1.0f, 1).key(9, 2.0f, 0).bytes); },
         TrackFileVerdict::whole, 2, ""},
        {"no keys", [](const fs::path& p) { write_bytes(p, FileBytes{}.i32(0).bytes); }, TrackFileVerdict::whole, 0,
         ""},
        {"a byte short",
         [](const fs::path& p) { write_bytes(p, FileBytes{}.i32(2).key(0, 1.0f, 1).i32(9).f32(2.0f).bytes); },
         TrackFileVerdict::wrong_size, 1, "its key count 2 needs 22 bytes; it holds 21"},
        {"a byte over", [](const fs::path& p) { write_bytes(p, FileBytes{}.i32(1).key(0, 1.0f, 1).byte(0).bytes); },
         TrackFileVerdict::wrong_size, 1, "its key count 1 needs 13 bytes; it holds 14"},
        {"empty", [](const fs::path& p) { write_bytes(p, {}); }, TrackFileVerdict::no_count, 0,
         "it holds 0 bytes, too few for its 4-byte key count"},
        {"negative count", [](const fs::path& p) { write_bytes(p, FileBytes{}.i32(-1).key(0, 1.0f, 1).bytes); },
         TrackFileVerdict::negative_count, 0, "its key count is -1, which is negative"},
        {"count at the limit",
         [](const fs::path& p) {
             // The size fits the count exactly, 4 + 9 * 1000000 = 9000004 bytes, so nothing but
             // the limit could refuse this file. The two cases above the limit are sized to their
             // counts in the same way, so their refusal comes from the count and not from a wrong
             // size.
             write_sparse(p, int32_t(most_track_keys), track_file_size(int32_t(most_track_keys)));
         },
         TrackFileVerdict::whole, int32_t(most_track_keys), ""},
        {"one above the limit, of its size",
         [&](const fs::path& p) { write_sparse(p, above_limit, track_file_size(above_limit)); },
         TrackFileVerdict::too_many_keys, 0, "its key count 1000001 is above the 1000000 keys a track may hold"},
        {"the largest count, of its size",
         [&](const fs::path& p) { write_sparse(p, largest_count, track_file_size(largest_count)); },
         TrackFileVerdict::too_many_keys, 0, "its key count 2147483647 is above the 1000000 keys a track may hold"},
        {"FIFO", make_fifo, TrackFileVerdict::not_a_file, 0, "it is a FIFO (named pipe), not a regular file"},
        {"link to a FIFO", [&](const fs::path& p) { fs::create_symlink(elsewhere / "pipe", p); },
         TrackFileVerdict::not_a_file, 0, "it is a FIFO (named pipe), not a regular file"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, TrackFileVerdict::not_a_file, 0,
         "it is a folder, not a file"},
        {"link to a folder", [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); },
         TrackFileVerdict::not_a_file, 0, "it is a folder, not a file"},
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         TrackFileVerdict::not_a_file, 0, "it is a device, not a regular file"},
        {"link to a whole file", [&](const fs::path& p) { fs::create_symlink(elsewhere / "keys.track", p); },
         TrackFileVerdict::whole, 1, ""},
        {"link to nothing", [&](const fs::path& p) { fs::create_symlink(elsewhere / "nothing", p); },
         TrackFileVerdict::missing, 0, ""},
        {"nothing", [](const fs::path&) {}, TrackFileVerdict::missing, 0, ""},
    };
    int index = 0;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a path of its own, because the folders, FIFOs and links of earlier cases
        // stay in place until the test ends.
        const fs::path path = folder.file("case" + std::to_string(index++) + ".track");
        c.lay_out(path);
        const TrackFileRead read = read_track_file(default_track_file_io(), path.c_str());
        EXPECT_EQ(read.verdict, c.verdict);
        EXPECT_EQ(read.key_count, c.key_count);
        // The key pointer is null exactly when there are no keys, whether the file was refused, is
        // missing or is whole with a count of 0.
        EXPECT_EQ(read.keys == nullptr, read.key_count == 0);
        EXPECT_EQ(track_file_problem(read), c.problem);
    }
}

// The crew learns at start-up which file was not taken as it is, and what
// the track got instead; a FIFO is never opened (its open would wait for a
// writer for ever).
TEST(TrackFileReading, StartUpSaysOneLineForEachFileNotTakenAsItIs)
{
    // The track files are named by relative paths, so the temporary directory has to be the
    // working directory before any of them is written or loaded.
    const TempDirectory folder("track-checks", {.becomeWorkingDirectory = true});
    TrackDevice* device = create_track_device("sync");
    ASSERT_NE(device, nullptr);
    // find_or_load_track is given only a track's name, so the device has to be set before the
    // first look-up.
    set_track_device(device);
    make_fifo("sync_piped.track");
    fs::create_directory("sync_folder.track");
    write_bytes("sync_minus.track", FileBytes{}.i32(-3).key(5, 2.5f, 1).bytes);
    // Holds 4 + 9 + 9 + 4 = 26 bytes where a count of 4 needs 40. The last 4 bytes are only the
    // row of a third key, so that key is dropped and the two whole ones are kept.
    write_bytes("sync_short.track", FileBytes{}.i32(4).key(0, 1.0f, 0).key(10, 2.0f, 3).i32(20).bytes);
    write_bytes("sync_whole.track", FileBytes{}.i32(1).key(5, 2.5f, 1).bytes);
    struct Case {
        const char* name;
        std::vector<TrackKey> keys;
        const char* line; // empty: nothing said
    } const cases[] = {
        {"piped", {}, "tracks: \"sync_piped.track\" not read: it is a FIFO (named pipe), not a regular file\n"},
        {"folder", {}, "tracks: \"sync_folder.track\" not read: it is a folder, not a file\n"},
        {"minus", {}, "tracks: \"sync_minus.track\" not read: its key count is -3, which is negative\n"},
        {"short",
         {{0, 1.0f, 0}, {10, 2.0f, 3}},
         "tracks: \"sync_short.track\" read for its 2 whole keys: its key count 4 needs 40 bytes; it holds 26\n"},
        {"whole", {{5, 2.5f, 1}}, ""},
        {"missing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Track* track = nullptr;
        // The output is caught around the first look-up of each name, since that is when the file
        // is read and any complaint printed. A refused or missing file still gives a track, one
        // without keys, so the pointer must not be null in any case.
        const std::string said = printed_while([&] { track = find_or_load_track(c.name); });
        ASSERT_NE(track, nullptr);
        expect_keys(keys_of(*track), c.keys);
        EXPECT_EQ(said, c.line);
    }
    destroy_track_device(device);
}

// A FIFO put in place of a track file while the production plays: the
// helper passes it by, says so once, and stops when asked.
TEST(TrackFileReading, ReloaderPassesAFifoByAndStops)
{
    const TempDirectory folder("track-checks", {.becomeWorkingDirectory = true});
    TrackDevice* device = create_track_device("sync");
    ASSERT_NE(device, nullptr);
    set_track_device(device);
    // Loaded whole before the reloader starts, so that the track has keys which a wrongly taken
    // FIFO would change.
    write_bytes("sync_LightFront.track", FileBytes{}.i32(1).key(0, 0.5f, 0).bytes);
    Track* track = find_or_load_track("LightFront");
    ASSERT_NE(track, nullptr);
    {
        // The inner scope ends the reloader before destroy_track_device runs, as it was given the
        // device's io and a watch on the device's tracks.
        TrackReloader reloader(watch_track_files(*device), device->io, 1ms);
        // mkfifo does not replace an existing file, so the track file goes first. A look that
        // falls between the two steps finds no file, which adds no notice.
        fs::remove("sync_LightFront.track");
        make_fifo("sync_LightFront.track");
        std::vector<std::string> notices;
        // The same vector is passed to every take and never cleared, so a notice repeated on a
        // later look would show up as a second element in the comparison below.
        for (int look = 0; look < 5; ++look) {
            wait_for_looks(reloader, 1);
            EXPECT_EQ(reloader.take_fresh_tracks(notices), 0);
        }
        wait_for_looks(reloader, 2);
        EXPECT_EQ(reloader.take_fresh_tracks(notices), 0);
        EXPECT_EQ(notices, std::vector<std::string>{
                               "tracks: \"sync_LightFront.track\" left as it was: it is a FIFO (named pipe), "
                               "not a regular file"});
        // The track keeps the key it was loaded with: passing the FIFO by neither empties nor
        // replaces it.
        expect_keys(keys_of(*track), {{0, 0.5f, 0}});
    } // the reloader stops and is waited for here
    destroy_track_device(device);
}
