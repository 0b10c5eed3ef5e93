// A process saving the choreography over and over, killed with SIGKILL at
// many different moments: every file it writes is always whole, either the
// version before or the version after, never part of one. A kill between
// naming a finished temporary and renaming it leaves that temporary
// (<file>.<random>.tmp) beside the file: it too must be whole.
#include "app/settings/production_files.h"
#include "sync/track_file_reader.h"
#include "tests/app/choreography_edit/save_versions.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_directory.h"
#include "tools/track-compiler/track_file_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kills = 30;

int saves_said(const std::string& output)
{
    int lines = 0;
    for (const char c : output) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

bool same_keys(const TrackFileRead& read, const std::vector<TrackKey>& keys)
{
    return read.verdict == TrackFileVerdict::whole && size_t(read.key_count) == keys.size() &&
           std::equal(keys.begin(), keys.end(), read.keys.get(), same_track_key);
}

// The file at `path` holds the text or the track `name` of one version or the other.
void expect_whole(const std::filesystem::path& path, const std::string& name)
{
    if (name == choreography_file) {
        const std::string text = read_text(path);
        EXPECT_TRUE(text == save_versions::text_of(0) || text == save_versions::text_of(1))
            << path << ": a text neither old nor new, " << text.size() << " bytes";
        return;
    }
    for (int track = 0; track < int(std::size(save_versions::tracks)); ++track) {
        if (name == track_file_name(save_versions::tracks[track]).string()) {
            const TrackFileRead read = read_track_file(default_track_file_io(), path.string().c_str());
            EXPECT_TRUE(same_keys(read, save_versions::keys(0, track)) ||
                        same_keys(read, save_versions::keys(1, track)))
                << path << ": " << track_file_problem(read) << ", " << read.key_count << " keys";
            return;
        }
    }
    ADD_FAILURE() << "not a file of the choreography: " << path;
}

// The file a leftover temporary was meant to become: "<name>.<8 letters>.tmp".
std::string temporary_of(const std::string& leftover)
{
    constexpr size_t suffix = 1 + 8 + 4;
    if (leftover.size() <= suffix || !leftover.ends_with(".tmp") || leftover[leftover.size() - suffix] != '.') {
        return {};
    }
    return leftover.substr(0, leftover.size() - suffix);
}

TEST(ChoreographySave, AKillMidSaveLeavesEveryFileWholeOldOrNew)
{
    const TempDirectory root("save-kill", {.keepAfterFailure = true});
    const std::filesystem::path folder = root.path() / "production";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(save_choreography(folder, save_versions::text_of(0), save_versions::tracks_of(0)), "");
    std::vector<std::string> expectedNames = {choreography_file};
    for (const char* track : save_versions::tracks) {
        expectedNames.push_back(track_file_name(track).string());
    }
    std::sort(expectedNames.begin(), expectedNames.end());

    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // A working folder of its own for each run: its output file is never an earlier run's.
        const std::filesystem::path working = root.path() / ("run-" + std::to_string(kill));
        std::filesystem::create_directory(working);
        ProgramRun run({SAVE_LOOP_PROGRAM, working, true, {}, {folder.string()}});
        ASSERT_TRUE(run.started());
        // A different number of whole saves before each kill.
        const int wanted = 1 + kill % 5;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (saves_said(run.output()) < wanted && !run.has_exited() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(saves_said(run.output()), wanted) << run.ending() << ": " << run.output();
        // Then a little later each time, so that the kills fall at different
        // points of a save (what is asserted does not depend on where).
        std::this_thread::sleep_for(std::chrono::microseconds(kill * 700 % 15000));
        run.send_signal(SIGKILL);
        ASSERT_FALSE(run.wait_for_exit(30s).has_value()) << "it ended by itself: " << run.output();

        for (const std::string& name : expectedNames) {
            expect_whole(folder / name, name);
        }
        for (const std::string& name : names_in(folder)) {
            if (std::find(expectedNames.begin(), expectedNames.end(), name) != expectedNames.end()) {
                continue;
            }
            const std::string meantFor = temporary_of(name);
            ASSERT_NE(std::find(expectedNames.begin(), expectedNames.end(), meantFor), expectedNames.end())
                << "left in the folder: " << name;
            expect_whole(folder / name, meantFor);
            std::filesystem::remove(folder / name); // not to be met again at the next kill
        }
        ASSERT_FALSE(HasFailure());
    }
}

} // namespace
