// The production exactly as the build lays it out: its files load through
// the program's own loaders, and the real program plays it.
#include "app/settings/config.h"
#include "assets/formats/mesh_asset.h"
#include "production/production_content.h"
#include "sync/track_names.h"
#include "sync/track_store.h"
#include "tests/support/content_files.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path production_folder = ZARMUN_PRODUCTION_DIR;

// The loaders read paths relative to the working folder, as the program does.
class InProductionFolder {
public:
    // previous_ is initialised before the body changes the folder, so it holds the old one. The
    // working folder belongs to the whole process; the destructor puts it back even when a failed
    // ASSERT leaves the test early.
    InProductionFolder() : previous_(fs::current_path()) { fs::current_path(production_folder); }
    ~InProductionFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// Counts without overlap, since each search resumes behind the last match: "aa" is found twice in
// "aaaa". The part must not be empty, or the search would stay at one place forever.
size_t count_occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

} // namespace

TEST(GeneratedProduction, ConfigTracksAndPlanetLoadThroughTheProgramsLoaders)
{
    InProductionFolder inFolder;

    const Config config = read_config("config.toml");
    EXPECT_EQ(config.width, 1700);
    EXPECT_EQ(config.height, 900);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_GT(config.port, 0);

    // Set before the look-ups below, which pass nothing but a track's name.
    set_track_device(create_track_device(production_content::track_base_name));
    for (const char* name : track_names::production_tracks) {
        const Track* track = find_or_load_track(name);
        // Ends the test on a null track, because the next line reads through the pointer.
        ASSERT_NE(track, nullptr) << name;
        EXPECT_GT(track->key_count, 0) << name << ": no keys were read from its file";
    }

    Mesh planet;
    std::string error;
    ASSERT_TRUE(load_mesh_asset(production_content::planet_mesh_file, planet, &error)) << error;
    EXPECT_GT(planet.vertices.size(), 1000u);
    EXPECT_EQ(planet.indices.size() % 3, 0u);
}

TEST(GeneratedProduction, PlaysForSomeSecondsAndEndsOnTheCloseRequest)
{
    // Connected before the program starts, so that its title changes are watched from the first
    // one.
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    ProgramRun run({ZARMUN_PROGRAM, production_folder});
    ASSERT_TRUE(run.started());

    // About three seconds of frames at this machine's software-rendered rate.
    const bool playing = watch.pump_until([&] { return watch.title_changes().size() >= 25 || run.has_exited(); }, 120s);
    const std::string earlyOutput = run.output();
    // The wait also stops when the program exits, so its result alone does not prove that the show
    // is playing.
    ASSERT_TRUE(playing && !run.has_exited()) << earlyOutput;
    const std::regex title(R"(^Zar Mun - \d+\.\d{6}s$)");
    EXPECT_TRUE(std::regex_match(watch.title_changes().back().title, title)) << watch.title_changes().back().title;

    watch.send_close_request();
    const std::optional<int> status = run.wait_for_exit(20s);
    const std::string output = run.output();
    // Printed ahead of the checks, so the log holds the program's output even when one of them
    // fails.
    std::cout << output << std::flush;
    ASSERT_TRUE(status.has_value()) << "still running after the close request";
    EXPECT_EQ(*status, 0);
    // Exact counts: a file that failed to load and one loaded twice both show up here.
    EXPECT_EQ(count_occurrences(output, "Texture loaded successfully assets_export/"), 10u);
    EXPECT_EQ(count_occurrences(output, " shader successfully loaded"), 6u);
}
