// Runs the two built tools as a choreographer would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_directory.h"

namespace {

// status is the raw result of std::system, which is not the plain exit code on every platform, so
// the tests compare it with 0 and nothing else.
struct RunResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Keeps a tool path that contains blanks together as one word for the shell.
std::string quoted(const char* path) { return "\"" + std::string(path) + "\""; }

RunResult run(const std::string& command)
{
    // Both streams go to files in the working directory, overwritten by each run, so a test needs
    // its temporary directory in place first.
    const int status = std::system((command + " > out.txt 2> err.txt").c_str());
    return {status, read_text("out.txt"), read_text("err.txt")};
}

std::filesystem::path tracks_dir() { return "tracks"; }

} // namespace

TEST(TrackTools, CompilerWritesNothingAndNamesFileAndLineOfEachMistake)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    std::filesystem::create_directory(tracks_dir());
    write_text_file("bad.txt", "track Z\n0s 0 step\ntrack A\n0s 1 wobble\n2s 1 step\n1s 1 step\n");
    const RunResult result = run(quoted(TRACK_COMPILER) + " bad.txt tracks");
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.err, "bad.txt:4: unknown interpolation 'wobble' (use step, linear, smooth or ramp)\n"
                          "bad.txt:6: row 10 does not come after row 20 (keys must be in increasing time, each on "
                          "its own row)\n");
    EXPECT_TRUE(std::filesystem::is_empty(tracks_dir()));
}

TEST(TrackTools, CompiledTrackDumpsBackAsText)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    // The tracks directory is not made here, so the compiler has to create it.
    write_text_file("good.txt", "track LightFront\n0s 0 linear\nrow 5 1 step\n");
    const RunResult compiled = run(quoted(TRACK_COMPILER) + " good.txt tracks");
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");

    const RunResult dumped = run(quoted(TRACK_DUMP) + " tracks/sync_LightFront.track");
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // The blank after the number keeps "row 0 " from matching a longer row number.
    EXPECT_NE(dumped.out.find("row 0 "), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("linear"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("row 5 "), std::string::npos) << dumped.out;
}

TEST(TrackTools, DumpSaysWhatIsWrongAndFails)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    // The count says 2, then 2 bytes of the first nine-byte key follow: 6 bytes where 4 + 2 * 9 =
    // 22 are needed.
    write_bytes("short.track", {2, 0, 0, 0, 1, 0});
    const RunResult short_file = run(quoted(TRACK_DUMP) + " short.track");
    EXPECT_NE(short_file.status, 0);
    EXPECT_EQ(short_file.err, "short.track: file ends after 0 of 2 keys (6 bytes; 2 keys need 22)\n");

    const RunResult missing = run(quoted(TRACK_DUMP) + " missing.track");
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.err, "missing.track: cannot read the file\n");
}
