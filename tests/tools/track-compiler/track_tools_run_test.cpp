// Runs the two built tools as a choreographer would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/command_run.h"
#include "tests/support/temp_directory.h"

namespace {

// Only the tool's path is quoted. The arguments go to the shell as they stand, so it splits them
// into words, and relative names in them start from the test's working directory.
CommandRun run(const std::string& tool, const std::string& arguments)
{
    return run_command(shell_quoted(tool) + " " + arguments, std::filesystem::current_path());
}

// Relative, so it lands in whichever temporary directory the running test has made its working
// directory.
std::filesystem::path tracks_dir()
{
    return "tracks";
}

// Looks through subfolders too and also counts .tmp files, so output left half done is found as
// well. The iterator does not follow symbolic links to folders, so a link's target has to lie
// inside the searched folder to be seen.
bool holds_a_track_file(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".track" || entry.path().extension() == ".tmp")
            return true;
    }
    return false;
}

} // namespace

TEST(TrackTools, CompilerWritesNothingAndNamesFileAndLineOfEachMistake)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    // Made beforehand so that is_empty below has a folder to look at; it throws for one that does
    // not exist.
    std::filesystem::create_directory(tracks_dir());
    write_text_file("bad.txt", "track Z\n0s 0 step\ntrack A\n0s 1 wobble\n2s 1 step\n1s 1 step\n");
    const CommandRun result = run(TRACK_COMPILER, "bad.txt tracks");
    EXPECT_EQ(result.status, 1);
    // The whole error output is compared, so both mistakes must be reported in line order, with
    // nothing else between or after them.
    EXPECT_EQ(result.err, "bad.txt:4: unknown interpolation 'wobble' (use step, linear, smooth or ramp)\n"
                          "bad.txt:6: row 10 does not come after row 20 (keys must be in increasing time, each on "
                          "its own row)\n");
    EXPECT_TRUE(std::filesystem::is_empty(tracks_dir()));
}

// Nothing is written anywhere, not even the choreography's good tracks, when
// one track would land outside the output folder.
TEST(TrackTools, CompilerRefusesTracksThatWouldLeaveTheOutputFolder)
{
    struct Case {
        const char* track_line;
        const char* reason;
    };
    // The first four names are refused for their own text. The last has no such flaw and leaves
    // the folder only through the symbolic link made below, so the compiler has to look at where
    // the file would really land.
    const Case cases[] = {
        {"track /../../PWNED", "bad.txt:3: track name '/../../PWNED' starts with '/'"},
        {"track /PWNED", "bad.txt:3: track name '/PWNED' starts with '/'"},
        {"track a/../../../PWNED", "bad.txt:3: track name 'a/../../../PWNED' has a '..' part"},
        {"track a/../b", "bad.txt:3: track name 'a/../b' has a '..' part"},
        {"track outside/PWNED", "bad.txt:3: track 'outside/PWNED' would be written to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track_line);
        // A fresh directory for each case, so a file left by one cannot fail the next.
        TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
        std::filesystem::create_directories("out/tracks");
        std::filesystem::create_directory("elsewhere");
        // The target is relative to the folder holding the link: two steps up from out/tracks is
        // the temporary directory, where elsewhere lies. The link's name is the sync_ prefix plus
        // the first part of the track name "outside/PWNED".
        std::filesystem::create_directory_symlink("../../elsewhere", "out/tracks/sync_outside");
        write_text_file("bad.txt", "track Z\n0s 1 step\n" + std::string(c.track_line) + "\n0s 1 step\n");

        const CommandRun result = run(TRACK_COMPILER, "bad.txt out/tracks");
        EXPECT_EQ(result.status, 1);
        // rfind from position 0 tests only the start of the output. The last reason needs this, as
        // it ends just before a path that the table cannot know.
        EXPECT_EQ(result.err.rfind(c.reason, 0), 0u) << result.err;
        // Searches from the top of the temporary directory, which takes in both the output folder
        // and elsewhere.
        EXPECT_FALSE(holds_a_track_file(directory.path())) << result.err;
    }
}

TEST(TrackTools, CompilerRefusesAShortTextAskingForBillionsOfKeys)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    // The key count is the only thing wrong here. A period of 20000s is 200000 rows, just enough
    // for rows 0 to 199999, so the passes do not overlap, and row -1 comes before them. The last
    // key would be on row 1999999999, which still fits a signed 32-bit number.
    std::string text = "track Z\nrow -1 0 step\nrepeat 10000 every 20000s\n";
    for (int row = 0; row < 200000; ++row)
        text += "row " + std::to_string(row) + " 1 step\n";
    write_text_file("big.txt", text + "end\n");
    const CommandRun result = run(TRACK_COMPILER, "big.txt tracks");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "big.txt:3: repeat lays down 2000000000 keys, which takes the choreography past 1000000 "
                          "keys\n");
    // The output folder was not made beforehand, so this shows that the refusal comes before the
    // compiler creates it.
    EXPECT_FALSE(std::filesystem::exists(tracks_dir()));
}

TEST(TrackTools, CompiledTrackDumpsBackAsText)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    write_text_file("good.txt", "track LightFront\n0s 0 linear\nrow 5 1 step\n");
    // The tracks folder does not exist yet; the compiler has to make it.
    const CommandRun compiled = run(TRACK_COMPILER, "good.txt tracks");
    // An ASSERT, since the dump below has nothing to read if compiling failed.
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");

    const CommandRun dumped = run(TRACK_DUMP, "tracks/sync_LightFront.track");
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    // The space after the number keeps a longer row number, such as 50 for 5, from matching.
    EXPECT_NE(dumped.out.find("row 0 "), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("linear"), std::string::npos) << dumped.out;
    EXPECT_NE(dumped.out.find("row 5 "), std::string::npos) << dumped.out;
}

TEST(TrackTools, DumpSaysWhatIsWrongAndFails)
{
    TempDirectory directory{"sync", {.becomeWorkingDirectory = true}};
    // The first four bytes are the count 2, lowest byte first. The two bytes left are less than
    // one 9-byte key, and two keys need 4 + 18 = 22 bytes.
    write_bytes("short.track", {2, 0, 0, 0, 1, 0});
    const CommandRun short_file = run(TRACK_DUMP, "short.track");
    EXPECT_EQ(short_file.status, 1);
    EXPECT_EQ(short_file.err, "short.track: file ends after 0 of 2 keys (6 bytes; 2 keys need 22)\n");

    const CommandRun missing = run(TRACK_DUMP, "missing.track");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "missing.track: cannot read the file: cannot open it (No such file or directory)\n");
}
