/*
 * Checks the track store and the track writer against real files in a temporary directory that is
 * made the working directory, so relative names such as sync_planetX.track land there. A look-up
 * goes through the current device: a known name returns its track, a new one is turned into a path
 * from the device's base name and the encoded track name, opened through the device's io functions
 * and read. The fixture swaps counting functions into that io table before it makes the device
 * current, so tests can see which paths were tried and whether opened files were closed again. The
 * current device outlives a single test, so each test leaves it destroyed or unset.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sync/track_store.h"
#include "sync/track_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/track_file_bytes.h"
#include "tests/support/track_key_expectations.h"

namespace {

using FileBytes = TrackFileBytes;

// Counts the files the store opens and closes, reading through the defaults.
struct CountingIo {
    // Static because the two functions below are installed without an object; the counts therefore
    // carry over between tests until install() resets them.
    static inline int opened = 0;
    static inline int closed = 0;
    static inline std::vector<std::string> paths;

    // Records the path before it looks at the result, so failed attempts show up in paths too,
    // while opened counts successful opens alone. A missing file thus leaves opened and closed
    // equal.
    static void* open(const char* path, TrackFileFacts& facts)
    {
        void* handle = default_track_file_io().open(path, facts);
        paths.push_back(path);
        opened += handle ? 1 : 0;
        return handle;
    }
    static void close(void* handle)
    {
        ++closed;
        default_track_file_io().close(handle);
    }
    // Has to run after the device exists and before its first look-up, or the early opens go
    // uncounted.
    static void install(TrackDevice& device)
    {
        opened = closed = 0;
        paths.clear();
        device.io.open = open;
        device.io.close = close;
    }
};

class TrackStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The assertion guards the dereference two lines down. A fatal failure here makes gtest
        // skip the test body but still call TearDown, which then passes null to
        // destroy_track_device; the last test of this file holds that call to be harmless.
        device = create_track_device("sync");
        ASSERT_NE(device, nullptr);
        CountingIo::install(*device);
        set_track_device(device);
    }
    void TearDown() override { destroy_track_device(device); }

    // Outlives TearDown, as members are destroyed after it, so the device goes while its directory
    // is still there.
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    TrackDevice* device = nullptr;
};

} // namespace

TEST(TrackNameEncoding, EncodesEveryKindOfByteAndStopsBeforeTheBufferEnd)
{
    // These two lengths sit on either side of the limit of 259 characters: 256 letters plus the
    // three of "-23" make exactly 259 and fit, while 257 plus three would make 260, so the escape
    // is dropped whole.
    const std::string letters256(256, 'a');
    const std::string letters257(257, 'a');
    // An escape is a hyphen and two upper-case hex digits of the byte: a blank, 0x20, becomes
    // "-20". Letters, digits, '.', '/' and '_' pass unchanged. The hyphen takes one byte to three,
    // so the limit applies to the encoded length, not to the length of the name.
    struct Case {
        std::string name;
        std::string encoded;
    } const cases[] = {
        {"abc12", "abc12"},
        {"LightFront", "LightFront"},
        {"a b", "a-20b"},
        {"\xE4", "-E4"},
        {"\x01\x7F", "-01-7F"},
        {"x.y/z_1", "x.y/z_1"},
        {"", ""},
        {std::string(300, 'a'), std::string(259, 'a')},
        {std::string(258, 'a') + "bc", std::string(258, 'a') + "b"},
        {letters256 + "#", letters256 + "-23"},
        {letters257 + "#b", letters257}, // no split escape, and nothing after it
        {std::string(255, 'a') + "##", std::string(255, 'a') + "-23"},
    };
    for (const Case& c : cases) {
        const char* encoded = encode_track_name(c.name.c_str());
        EXPECT_EQ(std::string(encoded), c.encoded) << "name of " << c.name.size() << " bytes: " << c.name.substr(0, 20);
        // With the terminating null, 259 characters fill 260 bytes.
        EXPECT_LE(std::strlen(encoded), 259u);
    }
}

TEST(TrackNameEncoding, ResultLivesInOneProcessWideBuffer)
{
    const char* first = encode_track_name("first");
    const char* second = encode_track_name("second");
    // Compares addresses, not text: the second call overwrites what the first returned. A caller
    // that needs two encoded names at once has to copy the first before asking for the second.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "second");
}

TEST(TrackFilePath, JoinsBaseNameAndEncodedNameAndCutsAt259Characters)
{
    // 250 characters, the underscore and "abcdef" make 257, which leaves room for two characters
    // of ".track": the path ends in ".t". The suffix is cut like any other part, so a long name
    // can lose it entirely.
    const std::string base250(250, 'b');
    struct Case {
        std::string base;
        std::string name;
        std::string path;
    } const cases[] = {
        {"sync", "LightFront", "sync_LightFront.track"},
        {"sync", "a b", "sync_a-20b.track"},
        {"sync", "x.y/z_1", "sync_x.y/z_1.track"},
        {base250, "abcdef", base250 + "_abcdef.t"},
        {std::string(258, 'b'), "abc", std::string(258, 'b') + "_"},
        {std::string(300, 'b'), "abc", std::string(259, 'b')},
        {"sync", std::string(300, 'n'), "sync_" + std::string(254, 'n')},
    };
    for (const Case& c : cases) {
        const std::string path = track_file_path(c.base.c_str(), c.name.c_str());
        EXPECT_EQ(path, c.path) << "base of " << c.base.size() << ", name " << c.name.substr(0, 20);
    }
}

TEST(TrackDeviceCreation, EncodesItsBaseNameIntoTheFileNames)
{
    // Made here because this test does not use the fixture, whose device has the fixed base name
    // "sync".
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    TrackDevice* device = create_track_device("my sync");
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->base_name, "my-20sync");
    EXPECT_EQ(device->track_count, 0u);
    // The file is written under the encoded base name, so the look-up of "X" finds its key only if
    // the device builds paths from "my-20sync" and not from the text it was given.
    write_bytes("my-20sync_X.track", FileBytes{}.i32(1).key(3, 1.5f, 2).bytes);
    set_track_device(device);
    const Track* track = find_or_load_track("X");
    // Unset before the assertion below, which may leave the test early, so later tests do not
    // inherit this device. Unsetting does not free the tracks: the keys are still read afterwards,
    // and the device is destroyed last.
    set_track_device(nullptr);
    ASSERT_NE(track, nullptr);
    expect_keys(keys_of(*track), {{3, 1.5f, 2}});
    destroy_track_device(device);
}

TEST(TrackDeviceCreation, WithoutADeviceNoTrackIsMade)
{
    set_track_device(nullptr);
    EXPECT_EQ(find_or_load_track("planetX"), nullptr);
}

TEST_F(TrackStoreTest, LoadsWhatEachFileHoldsWholeAndClosesIt)
{
    // A file is a four-byte count followed by nine bytes a key: row, value and one interpolation
    // byte. What can be read is kept and a key cut off part-way is dropped: the file short of its
    // count promises 4 keys, holds two whole ones and 8 bytes of a third, and gives 2. A count
    // that is negative or above the limit gives an empty track.
    struct Case {
        const char* what;
        std::optional<std::vector<unsigned char>> file; // none: no file at all
        std::vector<TrackKey> keys;
    } const cases[] = {
        {"missing file", std::nullopt, {}},
        {"empty file", std::vector<unsigned char>{}, {}},
        {"half a count", FileBytes{}.byte(1).byte(0).bytes, {}},
        {"count 0", FileBytes{}.i32(0).bytes, {}},
        {"one linear key", FileBytes{}.i32(1).key(5, 2.5f, 1).bytes, {{5, 2.5f, 1}}},
        {"count -1", FileBytes{}.i32(-1).key(5, 2.5f, 1).bytes, {}},
        {"byte 0xFF widens to -1",
         FileBytes{}.i32(2).key(-7, -0.5f, 0xFF).key(9, 1e30f, 7).bytes,
         {{-7, -0.5f, -1}, {9, 1e30f, 7}}},
        {"short by a key and a half",
         FileBytes{}.i32(4).key(0, 1.0f, 0).key(10, 2.0f, 3).i32(20).f32(3.0f).bytes,
         {{0, 1.0f, 0}, {10, 2.0f, 3}}},
        // No track holds that many: the count is refused before any key is read.
        {"count of two billion", FileBytes{}.i32(2'000'000'000).key(4, 8.0f, 1).bytes, {}},
        {"count at the limit, cut short", FileBytes{}.i32(1'000'000).key(4, 8.0f, 1).bytes, {{4, 8.0f, 1}}},
        {"keys beyond the count are not read",
         FileBytes{}.i32(1).key(1, 1.0f, 1).key(2, 2.0f, 1).bytes,
         {{1, 1.0f, 1}}},
    };
    // A running total, as the counters are not reset between cases; a case without a file adds
    // nothing.
    int expected_opened = 0;
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        // Each case needs its own name: a repeated one would return the track already loaded and
        // never read the new file.
        const std::string name = "track" + std::to_string(index);
        if (c.file) {
            write_bytes("sync_" + name + ".track", *c.file);
            ++expected_opened;
        }
        const Track* track = find_or_load_track(name.c_str());
        ASSERT_NE(track, nullptr) << c.what;
        EXPECT_STREQ(track->name, name.c_str()) << c.what;
        // Holds in both directions: keys is null exactly when the count is 0, so a refused or
        // empty file leaves no allocated array behind.
        EXPECT_EQ(track->keys == nullptr, track->key_count == 0) << c.what;
        SCOPED_TRACE(c.what);
        expect_keys(keys_of(*track), c.keys);
        EXPECT_EQ(CountingIo::opened, expected_opened) << c.what;
        // Checked right after each look-up, so the handle must be closed before find_or_load_track
        // returns, also when the count was refused or the file ended early.
        EXPECT_EQ(CountingIo::closed, CountingIo::opened) << c.what;
    }
    // Missing and malformed files leave a track in the store as well, so the number of tracks
    // equals the number of cases.
    EXPECT_EQ(device->track_count, std::size(cases));
}

TEST_F(TrackStoreTest, MissingFileGivesAnEmptyTrackSilently)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Track* track = find_or_load_track("planetX");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->key_count, 0);
    // The one attempt is recorded although the open failed.
    EXPECT_EQ(CountingIo::paths, std::vector<std::string>{"sync_planetX.track"});
}

TEST_F(TrackStoreTest, SameNameLoadsOnceAndCaseMakesAnotherTrack)
{
    write_bytes("sync_planetX.track", FileBytes{}.i32(1).key(0, 4.0f, 0).bytes);
    Track* first = find_or_load_track("planetX");
    const std::string same_text = "planetX"; // another address, same characters
    Track* again = find_or_load_track(same_text.c_str());
    Track* lower = find_or_load_track("planetx");

    EXPECT_EQ(first, again);
    EXPECT_NE(first, lower);
    // Three look-ups but two paths: the second was answered from the store without touching the
    // disk.
    EXPECT_EQ(CountingIo::paths, (std::vector<std::string>{"sync_planetX.track", "sync_planetx.track"}));
    ASSERT_EQ(device->track_count, 2u);
    // Tracks are stored in the order of their first look-up.
    EXPECT_EQ(device->tracks[0], first);
    EXPECT_EQ(device->tracks[1], lower);
    EXPECT_EQ(first->key_count, 1);
}

// The device holds pointers to its tracks, so the array of pointers may move as it grows while the
// tracks stay put. Callers may therefore keep a Track* for as long as the device lives.
TEST_F(TrackStoreTest, TracksKeepTheirAddressWhileTheStoreGrows)
{
    Track* first = find_or_load_track("first");
    for (int index = 0; index < 100; ++index)
        find_or_load_track(("more" + std::to_string(index)).c_str());
    EXPECT_EQ(find_or_load_track("first"), first);
    EXPECT_STREQ(first->name, "first");
    EXPECT_EQ(device->track_count, 101u);
}

TEST_F(TrackStoreTest, SlashInTheNamePlacesTheFileInASubdirectory)
{
    // The base name and underscore go in front of the whole name, not of its last part, so the
    // directory is "sync_x.y" and the file in it "z_1.track".
    std::filesystem::create_directory("sync_x.y");
    write_bytes("sync_x.y/z_1.track", FileBytes{}.i32(1).key(2, 0.25f, 3).bytes);
    const Track* track = find_or_load_track("x.y/z_1");
    ASSERT_NE(track, nullptr);
    expect_keys(keys_of(*track), {{2, 0.25f, 3}});
}

TEST_F(TrackStoreTest, WriterLaysOutTheFileByteForByteAndTheStoreReadsItBack)
{
    ASSERT_TRUE(write_track_file("sync_one.track", {{5, 2.5f, 1}}));
    // Little-endian: the count 1, the row 5, then 2.5f, which is 0x40200000 and so ends in 0x20,
    // 0x40, and the interpolation byte; 13 bytes in all.
    const std::vector<unsigned char> expected = {1, 0, 0, 0, 5, 0, 0, 0, 0x00, 0x00, 0x20, 0x40, 1};
    EXPECT_EQ(read_text("sync_one.track"), std::string(expected.begin(), expected.end()));

    // The two large rows differ by one, which a float could not hold apart, so rows must stay
    // integers all the way. The interpolation -1 is stored as the byte 0xFF and has to come back
    // as -1.
    const std::vector<TrackKey> keys = {
        {-100, -3.75f, 0}, {0, 0.1f, 1}, {2'000'000'000, 1e-30f, 2}, {2'000'000'001, 7.0f, -1}};
    ASSERT_TRUE(write_track_file("sync_many.track", keys));
    const Track* track = find_or_load_track("many");
    ASSERT_NE(track, nullptr);
    expect_keys(keys_of(*track), keys);
}

TEST_F(TrackStoreTest, WriterReportsAFileItCannotWrite)
{
    std::string problem;
    EXPECT_FALSE(write_track_file("no-such-directory/sync_x.track", {{0, 1.0f, 0}}, &problem));
    EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;
    // A directory holds the name here, and a file cannot be renamed over a directory.
    std::filesystem::create_directory("sync_folder.track");
    EXPECT_FALSE(write_track_file("sync_folder.track", {{0, 1.0f, 0}}, &problem));
    EXPECT_NE(problem.find("folder"), std::string::npos) << problem;
    EXPECT_EQ(names_in("."), std::vector<std::string>{"sync_folder.track"}); // nothing left of either file
}

// A reader holding the old file (here: a second name for it) keeps the old
// bytes whole: the new file is made beside it and renamed over the name, not
// written into the old one. A link at the name is replaced, its target kept.
TEST_F(TrackStoreTest, WriterReplacesTheFileWholeAndNeverWritesThroughALink)
{
    ASSERT_TRUE(write_track_file("sync_kept.track", {{1, 1.0f, 0}}));
    const std::string old_bytes = read_text("sync_kept.track");
    // Both names now lead to the same file, so writing in place would change what is read through
    // either. The links have to exist before the second round of writes.
    std::filesystem::create_hard_link("sync_kept.track", "held_by_a_reader.track");
    write_text_file("target.txt", "not a track");
    std::filesystem::create_symlink("target.txt", "sync_linked.track");

    ASSERT_TRUE(write_track_file("sync_kept.track", {{1, 1.0f, 0}, {2, 2.0f, 1}}));
    ASSERT_TRUE(write_track_file("sync_linked.track", {{3, 3.0f, 0}}));

    EXPECT_EQ(read_text("held_by_a_reader.track"), old_bytes);
    expect_keys(keys_of(*find_or_load_track("kept")), {{1, 1.0f, 0}, {2, 2.0f, 1}});
    EXPECT_FALSE(std::filesystem::is_symlink("sync_linked.track"));
    expect_keys(keys_of(*find_or_load_track("linked")), {{3, 3.0f, 0}});
    EXPECT_EQ(read_text("target.txt"), "not a track");
    // The whole listing is compared, so a temporary file left behind under any name would fail the
    // test.
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"held_by_a_reader.track", "sync_kept.track", "sync_linked.track",
                                                       "target.txt"}));
}

TEST(TrackDeviceDestruction, FreesEverythingAndStopsBeingTheCurrentDevice)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    ASSERT_TRUE(write_track_file("sync_held.track", {{0, 4.0f, 0}}));
    TrackDevice* device = create_track_device("sync");
    ASSERT_NE(device, nullptr);
    set_track_device(device);
    ASSERT_NE(find_or_load_track("held"), nullptr);
    destroy_track_device(device);
    // The file is still on disk, and even a missing file would give an empty track, so null here
    // means that no device is current: destroying the device also unset it.
    EXPECT_EQ(find_or_load_track("held"), nullptr);
    destroy_track_device(nullptr);
}
