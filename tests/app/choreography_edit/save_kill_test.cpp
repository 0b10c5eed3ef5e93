// A process saving the choreography over and over, killed with SIGKILL at
// many different moments: every file it writes is always whole, either the
// version before or the version after, never part of one, and nothing else
// is left in the folder.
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

TEST(ChoreographySave, AKillMidSaveLeavesEveryFileWholeOldOrNew)
{
    const TempDirectory root("save-kill", {.keepAfterFailure = true});
    const std::filesystem::path folder = root.path() / "production";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(save_choreography(folder, save_versions::text_of(0), save_versions::tracks_of(0)), "");
    const std::string texts[] = {save_versions::text_of(0), save_versions::text_of(1)};
    std::vector<std::string> expectedNames = {choreography_file};
    for (const char* track : save_versions::tracks) {
        expectedNames.push_back(track_file_name(track).string());
    }
    std::sort(expectedNames.begin(), expectedNames.end());

    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ProgramRun run({SAVE_LOOP_PROGRAM, root.path(), true, {}, {folder.string()}});
        ASSERT_TRUE(run.started());
        // A different number of whole saves before each kill.
        const int wanted = 1 + kill % 5;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (saves_said(run.output()) < wanted && !run.has_exited() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(saves_said(run.output()), wanted) << run.output();
        run.send_signal(SIGKILL);
        ASSERT_FALSE(run.wait_for_exit(30s).has_value()) << "it ended by itself: " << run.output();

        const std::string text = read_text(folder / choreography_file);
        ASSERT_TRUE(text == texts[0] || text == texts[1]) << "a text neither old nor new, " << text.size() << " bytes";
        for (int track = 0; track < int(std::size(save_versions::tracks)); ++track) {
            const std::string path = (folder / track_file_name(save_versions::tracks[track])).string();
            const TrackFileRead read = read_track_file(default_track_file_io(), path.c_str());
            EXPECT_TRUE(same_keys(read, save_versions::keys(0, track)) || same_keys(read, save_versions::keys(1, track)))
                << path << ": " << track_file_problem(read) << ", " << read.key_count << " keys";
        }
        EXPECT_EQ(names_in(folder), expectedNames);
    }
}

} // namespace
