// A render's file is made under a temporary name and renamed when whole.
#include "app/output_file.h"

#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

TEST(OutputFile, TemporaryNameSitsBesideTheFile)
{
    // The suffix is added after the whole name, extension included, and the folder stays the same,
    // so the later rename does not cross file systems.
    EXPECT_EQ(temporary_name("videos/show.mp4"), fs::path("videos/show.mp4.partial"));
}

TEST(OutputFile, AWritablePathIsCheckedWithoutLeavingAnything)
{
    const TempDirectory folder("output-file");
    // An empty string means success; otherwise the text is the reason.
    EXPECT_EQ(check_can_write(folder.file("show.mp4")), "");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(OutputFile, PathsNoFileCanBeWrittenToSayWhy)
{
    const TempDirectory folder("output-file");
    write_text_file(folder.file("plain"), "a file, not a folder");
    fs::create_directory(folder.file("taken.mp4"));
    // The first two reasons are the system's wording for ENOENT and ENOTDIR, while the folder case
    // has a wording of its own.
    EXPECT_EQ(check_can_write(folder.file("missing") / "show.mp4"), "No such file or directory");
    EXPECT_EQ(check_can_write(folder.file("plain") / "show.mp4"), "Not a directory");
    EXPECT_EQ(check_can_write(folder.file("taken.mp4")), "it is a folder");
}

TEST(OutputFile, MovedIntoPlaceReplacingAnEarlierFile)
{
    const TempDirectory folder("output-file");
    const fs::path path = folder.file("show.mp4");
    // The two files differ in content, so reading the path afterwards shows which one ended up
    // there.
    write_text_file(path, "earlier");
    write_text_file(temporary_name(path), "whole");
    EXPECT_EQ(move_into_place(path), "");
    EXPECT_EQ(read_text(path), "whole");
    EXPECT_FALSE(fs::exists(temporary_name(path)));
}

TEST(OutputFile, RemovingTheTemporaryLeavesTheFileAlone)
{
    const TempDirectory folder("output-file");
    const fs::path path = folder.file("show.mp4");
    write_text_file(path, "earlier");
    write_text_file(temporary_name(path), "half");
    remove_temporary(path);
    EXPECT_FALSE(fs::exists(temporary_name(path)));
    EXPECT_EQ(read_text(path), "earlier");
    // The second call finds no temporary file and must still return normally; an exception here
    // would fail the test.
    remove_temporary(path); // nothing left to remove
}

} // namespace
