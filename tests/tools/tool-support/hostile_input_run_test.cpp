// Each tool that reads a file, given a file it cannot use, ends with status
// 1 and one line on standard error naming that file, and writes nothing;
// each tool that writes, given somewhere it cannot write, the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/command_run.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_directory.h"

namespace {

struct Tool {
    const char* name;
    const char* binary;
    const char* arguments_before; // the input follows these
    const char* arguments_after;  // "OUT" stands for an empty output folder
};

const Tool tools_reading_files[] = {
    {"track-compiler", TRACK_COMPILER, "", "OUT"},
    {"track-dump", TRACK_DUMP, "", ""},
    {"mesh-baker", MESH_BAKER, "gltf", "OUT/out.mesh"},
    {"texture-gen", TEXTURE_GEN, "OUT --small --font", ""},
};

struct HostileInput {
    const char* kind;
    std::string path;   // made inside the test's folder when relative
    const char* reason; // what the line says, when every tool says the same
};

std::vector<unsigned char> random_bytes(size_t count)
{
    std::mt19937 generator(20240611); // the same bytes every run
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Makes each input the table names inside `folder`.
std::vector<HostileInput> hostile_inputs(const std::filesystem::path& folder)
{
    std::filesystem::create_directory(folder / "a folder");
    write_text_file(folder / "empty", "");
    write_bytes(folder / "random.bin", random_bytes(4096));
    return {
        {"a folder", (folder / "a folder").string(), "it is a folder, not a file"},
        {"a missing file", (folder / "missing").string(), "cannot open it (No such file or directory)"},
        // Opens, but reading its first page fails (even for root).
        {"an unreadable file", "/proc/self/mem", "cannot read it (Input/output error)"},
        {"an endless file", "/dev/zero", "bytes this tool reads"},
        {"an empty file", (folder / "empty").string(), ""},
        {"random bytes", (folder / "random.bin").string(), ""},
    };
}

std::string with_output_folder(const std::string& arguments, const std::filesystem::path& out)
{
    std::string replaced = arguments;
    const size_t at = replaced.find("OUT");
    if (at != std::string::npos)
        replaced.replace(at, 3, shell_quoted(out.string()));
    return replaced;
}

void expect_one_line_refusal(const CommandRun& run, const std::string& names, const std::string& reason)
{
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_NE(run.err.find(names), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
}

} // namespace

TEST(HostileInput, EveryToolRefusesAFileItCannotUseInOneLine)
{
    TempDirectory directory{"tools"};
    const std::vector<HostileInput> inputs = hostile_inputs(directory.path());
    const std::filesystem::path out = directory.file("out");
    for (const Tool& tool : tools_reading_files) {
        for (const HostileInput& input : inputs) {
            SCOPED_TRACE(std::string(tool.name) + " on " + input.kind);
            std::filesystem::create_directory(out);
            const std::string command = shell_quoted(tool.binary) + " " +
                                        with_output_folder(tool.arguments_before, out) + " " +
                                        shell_quoted(input.path) + " " + with_output_folder(tool.arguments_after, out);
            expect_one_line_refusal(run_command(command, directory.path()), input.path, input.reason);
            EXPECT_TRUE(std::filesystem::is_empty(out));
            std::filesystem::remove_all(out);
        }
    }
}

// Where the tool writes is hostile too: a folder where a file goes, a file
// where a folder goes.
TEST(HostileInput, EveryToolRefusesAnOutputItCannotWriteInOneLine)
{
    TempDirectory directory{"tools"};
    const std::filesystem::path folder = directory.file("a folder");
    const std::filesystem::path file = directory.file("a file");
    std::filesystem::create_directory(folder);
    write_text_file(file, "");
    write_text_file(directory.file("good.txt"), "track Z\n0s 1 step\n");
    struct Case {
        const char* tool;
        std::string command;
        std::string names;
    };
    const Case cases[] = {
        {"track-compiler",
         shell_quoted(TRACK_COMPILER) + " " + shell_quoted(directory.file("good.txt").string()) + " " +
             shell_quoted(file.string()),
         file.string()},
        {"mesh-baker", shell_quoted(MESH_BAKER) + " sphere 1 8 4 " + shell_quoted(folder.string()), folder.string()},
        {"texture-gen", shell_quoted(TEXTURE_GEN) + " " + shell_quoted(file.string()) + " --small", file.string()},
        {"music-synth", shell_quoted(MUSIC_SYNTH) + " " + shell_quoted(folder.string()) + " --seconds 0.5",
         folder.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        expect_one_line_refusal(run_command(c.command, directory.path()), c.names, "");
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// A disk that fills up part-way through a file: one line, status 1, no part
// of a file, and a file that was at the name stays as it was.
TEST(HostileInput, EveryWriterOnAFullDiskSaysSoAndLeavesNoPartOfAFile)
{
    TempDirectory directory{"tools-full-disk", {.keepAfterFailure = true}};
    struct Case {
        const char* tool;
        const char* binary;
        const char* arguments;  // OUT stands for the full disk's folder
        const char* first_file; // the first (or only) file it writes there, several times the room left
    };
    const Case cases[] = {
        {"mesh-baker", MESH_BAKER, "sphere 1 64 32 OUT/planet.mesh", "planet.mesh"},
        {"texture-gen", TEXTURE_GEN, "OUT --small", "jupiter_color_corrected.jpg"},
        {"music-synth", MUSIC_SYNTH, "OUT/music.mp3 --seconds 1", "music.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        SmallDisk disk(directory.file("disk"), 200);
        if (!disk.mounted())
            GTEST_SKIP() << disk.why_not();
        const std::filesystem::path old = disk.path() / c.first_file;
        write_text_file(old, "old");
        disk.fill_leaving(4096);
        const std::string command = shell_quoted(c.binary) + " " + with_output_folder(c.arguments, disk.path());
        expect_one_line_refusal(run_command(command, directory.path()), old.string(), "No space left on device");
        EXPECT_EQ(read_text(old), "old");
        EXPECT_EQ(names_in(disk.path()), (std::vector<std::string>{"filler", c.first_file}));
    }
}
