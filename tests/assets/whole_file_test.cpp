// The write-whole-or-nothing file in both its ways (an unnamed file, and a
// named temporary as where the file system has no unnamed files): what is
// in the folder before and after commit, after a failure, with two writers.
#include "assets/whole_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::span<const uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

using Names = std::vector<std::string>;

struct Way {
    const char* name;
    WholeFileOptions options;
};

const Way ways[] = {{"Unnamed", {}}, {"NamedTemporary", {.namedTemporary = true}}};

class WholeFileWay : public testing::TestWithParam<Way> {
protected:
    WholeFileOptions options() const { return GetParam().options; }
    // What the folder holds while a file is being written, besides what was there.
    size_t temporaries() const { return options().namedTemporary ? 1 : 0; }

    TempDirectory folder{"whole-file", {.keepAfterFailure = true}};
    fs::path path = folder.file("out.bin");
};

TEST_P(WholeFileWay, CommitPutsTheWholeFileAtItsNameAndLeavesNothingElse)
{
    WholeFile file;
    ASSERT_EQ(file.begin(path, options()), "");
    EXPECT_EQ(file.write_at(0, bytes_of("hello, ")), "");
    EXPECT_EQ(file.write_at(7, bytes_of("world")), "");
    EXPECT_EQ(file.write_at(0, bytes_of("H")), ""); // back to the start, as a video's index is written
    EXPECT_EQ(file.size(), 12u);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(names_in(folder.path()).size(), temporaries());

    EXPECT_EQ(file.commit(), "");
    EXPECT_EQ(read_text(path), "Hello, world");
    EXPECT_EQ(names_in(folder.path()), Names{"out.bin"});
}

TEST_P(WholeFileWay, ReadsBackWhatItWrote)
{
    WholeFile file;
    ASSERT_EQ(file.begin(path, options()), "");
    ASSERT_EQ(file.write_at(0, bytes_of("0123456789")), "");
    std::string read(6, '\0');
    size_t got = 0;
    EXPECT_EQ(file.read_at(2, {reinterpret_cast<uint8_t*>(read.data()), read.size()}, &got), "");
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(read, "234567");
    EXPECT_EQ(file.read_at(8, {reinterpret_cast<uint8_t*>(read.data()), read.size()}, &got), "");
    EXPECT_EQ(got, 2u); // past the end
    EXPECT_EQ(read.substr(0, 2), "89");
}

TEST_P(WholeFileWay, AbandonedOrDroppedLeavesTheFolderAsItWas)
{
    write_text_file(path, "old");
    {
        WholeFile file;
        ASSERT_EQ(file.begin(path, options()), "");
        ASSERT_EQ(file.write_at(0, bytes_of("new and longer")), "");
        file.abandon();
        EXPECT_EQ(file.commit(), "Bad file descriptor"); // nothing left to commit
    }
    {
        WholeFile dropped;
        ASSERT_EQ(dropped.begin(path, options()), "");
        ASSERT_EQ(dropped.write_at(0, bytes_of("new and longer")), "");
    }
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(names_in(folder.path()), Names{"out.bin"});
}

// Held to a soft limit for one test, then back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before); }

private:
    rlimit before{};
};

// Past the process's file-size limit the write fails with a line, instead of
// SIGXFSZ ending this test process; the old file stays.
TEST_P(WholeFileWay, AFailedWriteKeepsTheOldFileAndLeavesNothingElse)
{
    write_text_file(path, "old");
    {
        WholeFile file;
        ASSERT_EQ(file.begin(path, options()), "");
        const FileSizeLimit limit(4096);
        EXPECT_EQ(file.write_at(0, std::vector<uint8_t>(8192, 'x')), "File too large");
    }
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(names_in(folder.path()), Names{"out.bin"});
}

TEST_P(WholeFileWay, AFailedCommitLeavesWhatWasAtTheNameAndNoTemporary)
{
    WholeFile file;
    ASSERT_EQ(file.begin(path, options()), "");
    ASSERT_EQ(file.write_at(0, bytes_of("new")), "");
    fs::create_directory(path); // a folder has come to the name meanwhile
    write_text_file(path / "kept", "kept");
    EXPECT_EQ(file.commit(), "Is a directory");
    EXPECT_EQ(read_text(path / "kept"), "kept");
    EXPECT_EQ(names_in(folder.path()), Names{"out.bin"});
}

TEST_P(WholeFileWay, TwoWritersOfOneNameShareNothingAndTheLastCommitWins)
{
    WholeFile first;
    WholeFile second;
    ASSERT_EQ(first.begin(path, options()), "");
    ASSERT_EQ(second.begin(path, options()), "");
    EXPECT_EQ(names_in(folder.path()).size(), 2 * temporaries());
    ASSERT_EQ(first.write_at(0, bytes_of("first writer")), "");
    ASSERT_EQ(second.write_at(0, bytes_of("second")), "");
    EXPECT_EQ(second.commit(), "");
    EXPECT_EQ(read_text(path), "second");
    EXPECT_EQ(first.commit(), "");
    EXPECT_EQ(read_text(path), "first writer");
    EXPECT_EQ(names_in(folder.path()), Names{"out.bin"});
}

// A reader holding the old file (here a second name for it) keeps its bytes:
// the new file replaces the name, it is not written into the old one.
TEST_P(WholeFileWay, ReplacesTheNameAndNeverWritesIntoTheOldFile)
{
    write_text_file(path, "old");
    fs::create_hard_link(path, folder.file("held"));
    WholeFile file;
    ASSERT_EQ(file.begin(path, options()), "");
    ASSERT_EQ(file.write_at(0, bytes_of("new")), "");
    ASSERT_EQ(file.commit(), "");
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(read_text(folder.file("held")), "old");
}

TEST_P(WholeFileWay, MakesTheFileWithTheUsualModeLessTheUmask)
{
    WholeFile file;
    const mode_t before = umask(027);
    const std::string begun = file.begin(path, options());
    umask(before);
    ASSERT_EQ(begun, "");
    ASSERT_EQ(file.write_at(0, bytes_of("x")), "");
    ASSERT_EQ(file.commit(), "");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

INSTANTIATE_TEST_SUITE_P(Ways, WholeFileWay, testing::ValuesIn(ways),
                         [](const testing::TestParamInfo<Way>& info) { return info.param.name; });

struct Refusal {
    const char* name;
    const char* path; // inside the test's folder, which holds a file "plain" and a folder "taken"
    const char* said;
};

class WholeFileRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(WholeFileRefusal, BeginSaysWhyAndLeavesNothing)
{
    const TempDirectory folder("whole-file-refused");
    write_text_file(folder.file("plain"), "plain");
    fs::create_directory(folder.file("taken"));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WholeFile file;
        EXPECT_EQ(file.begin(folder.file(GetParam().path), way.options), GetParam().said);
        EXPECT_EQ(names_in(folder.path()), (Names{"plain", "taken"}));
        EXPECT_TRUE(fs::is_empty(folder.file("taken")));
    }
}

const Refusal refusals[] = {
    {"FolderMissing", "missing/out.bin", "No such file or directory"},
    {"FolderIsAFile", "plain/out.bin", "Not a directory"},
    {"NameIsAFolder", "taken", "it is a folder"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WholeFileRefusal, testing::ValuesIn(refusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST(WholeFileOnAFullDisk, SaysSoAndKeepsTheOldFile)
{
    const TempDirectory folder("whole-file-full", {.keepAfterFailure = true});
    SmallDisk disk(folder.file("disk"), 64);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why_not();
    }
    const fs::path path = disk.path() / "out.bin";
    write_text_file(path, "old");
    disk.fill_leaving(8192);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        WholeFile file;
        ASSERT_EQ(file.begin(path, way.options), "");
        EXPECT_EQ(file.write_at(0, std::vector<uint8_t>(32768, 'x')), "No space left on device");
        file.abandon();
        EXPECT_EQ(read_text(path), "old");
        EXPECT_EQ(names_in(disk.path()), (Names{"filler", "out.bin"}));
    }
}

} // namespace
