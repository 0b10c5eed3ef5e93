// zarmun --check on the generated production (every line OK, status 0) and
// on copies of it with one fault each: that check's line names the fault,
// every other check passes, and the status is 1. Run under a display and a
// sound server of the test's own, in a network namespace of its own.
#include "production/production_content.h"
#include "tests/support/command_run.h"
#include "tests/support/music_fixture.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Settings, Vulkan device, window size, display, lights, sound, the music
// and the mesh, and one line per shader, picture and track.
constexpr size_t fixed_checks = 8;
// Sized from the production's own lists, so a shader, picture or track added there raises the
// expected count without an edit here. Adding a check of another kind means raising fixed_checks.
const size_t all_checks = fixed_checks + std::size(production_content::shader_files) +
                          std::size(production_content::textures) + std::size(track_names::production_tracks);

// The size, address and port come back word for word in the lines expect_all_passed looks for, so
// change both together. There is no [dmx] table, which would add a check and break the all_checks
// count.
constexpr const char* good_settings =
    "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = 9000\n";

// A final newline adds no empty line: "a\nb\n" gives two, so back() is the last line printed.
// Empty text gives no lines at all, which is why callers assert on the size before indexing.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The generated production copied to `folder`, with settings of our own.
void copy_production(const fs::path& folder, const std::string& settings)
{
    // Makes missing parents too; the installed production lies several folders deep under a root
    // that does not exist yet.
    fs::create_directories(folder);
    for (const char* part : {"shaders", "assets_export"}) {
        fs::copy(fs::path(ZARMUN_PRODUCTION_DIR) / part, folder / part, fs::copy_options::recursive);
    }
    // Looks at the top level alone, where the track files lie. Other files there are left behind,
    // so the config.toml in the copy is the one written below.
    for (const fs::directory_entry& entry : fs::directory_iterator(ZARMUN_PRODUCTION_DIR)) {
        if (entry.path().extension() == ".track") {
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
    }
    write_text_file(folder / "config.toml", settings);
}

// Changes into the folder first, so relative names in the arguments, such as "show" or
// "missing.toml", are resolved against it. The arguments join the shell line unquoted so that they
// split into words; a path with spaces has to come already quoted.
CommandRun run_check(const fs::path& workingFolder, const std::string& arguments)
{
    const CommandRun run =
        run_command("cd " + shell_quoted(workingFolder.string()) + " && " + ZARMUN_PROGRAM + " --check " + arguments,
                    workingFolder);
    // Echoed for passing runs as well, so that the test log holds the whole report.
    std::cout << run.out << run.err << std::flush;
    return run;
}

// Goes by the capitals and punctuation of a check line; the closing "..., 1 failed" count does not
// match and is not taken for a failure.
std::vector<std::string> failed_lines(const std::vector<std::string>& lines)
{
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [](const std::string& line) { return line.find(": FAILED, ") != std::string::npos; });
    return found;
}

// Every check line, in the order the crew reads them, passed; the count last.
void expect_all_passed(const CommandRun& run, size_t firstCheckLine)
{
    // firstCheckLine is the number of lines printed before the checks: 0 when run inside the
    // production, 1 when a "Production:" line leads.
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = lines_of(run.out);
    // The extra 1 is the closing count. This has to be an ASSERT, as the lines below index without
    // looking; it leaves this helper, not the test that called it.
    ASSERT_EQ(lines.size(), firstCheckLine + all_checks + 1) << run.out;
    const char* order[] = {"settings: OK, ",
                           "Vulkan device: OK, ",
                           "window size: OK, 640 x 360 ",
                           "display: OK, ",
                           "lights: OK, 127.0.0.1 port 9000 (nothing sent)",
                           "sound device: OK, "};
    for (size_t index = 0; index < std::size(order); ++index) {
        // rfind with position 0 can match at the very start and nowhere else, so 0 means "begins
        // with". The rest of the line, such as the settings path, is free.
        EXPECT_EQ(lines[firstCheckLine + index].rfind(order[index], 0), 0u) << lines[firstCheckLine + index];
    }
    // Index 6 is the first line after the six above. Its own text after the last ", " is pasted
    // into the expected string, so everything before that must match while the last field may be
    // anything. Without a ", " npos + 2 wraps round to 1, and the comparison still fails.
    EXPECT_EQ(lines[firstCheckLine + 6],
              "shader shaders/flowmap.vert.spv: OK, vertex stage, " +
                  lines[firstCheckLine + 6].substr(lines[firstCheckLine + 6].rfind(", ") + 2));
    EXPECT_EQ(lines.back(), std::to_string(all_checks) + " of " + std::to_string(all_checks) + " checks passed");
    EXPECT_TRUE(failed_lines(lines).empty()) << run.out;
    const std::string music = "music assets_export/space_noise.mp3: OK, ";
    // Searched for by name, since its line number shifts with the lengths of the production's
    // lists.
    const size_t musicAt = run.out.find(music);
    ASSERT_NE(musicAt, std::string::npos) << run.out;
    // stod reads the number right after "OK, " and stops at the first character that cannot belong
    // to it, so a unit may follow. The music has to last at least 122 seconds.
    EXPECT_GE(std::stod(run.out.substr(musicAt + music.size())), 122.0);
    EXPECT_NE(run.out.find("track sync_LightRight.track: OK, "), std::string::npos) << run.out;
}

TEST(Check, TheGeneratedProductionPassesInItsFolder)
{
    const TempDirectory scratch("check-sound");
    copy_production(scratch.file("show"), good_settings);
    expect_all_passed(run_check(scratch.file("show"), ""), 0);
}

TEST(Check, TheGeneratedProductionPassesWhenGiven)
{
    const TempDirectory scratch("check-given");
    copy_production(scratch.file("show"), good_settings);
    const CommandRun run = run_check(scratch.path(), "--production show");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    // The production is given as the relative "show", but the line is expected to name the whole
    // path.
    EXPECT_EQ(lines[0], "Production: " + scratch.file("show").string() +
                            "; settings: " + (scratch.file("show") / "config.toml").string());
    expect_all_passed(run, 1);
}

// The installed production and the site settings, under a root standing in for "/".
TEST(Check, StartedElsewhereReadsTheInstalledProductionAndTheSiteSettings)
{
    const TempDirectory scratch("check-installed");
    const fs::path root = scratch.file("root");
    // relative_path() drops the leading "/". Without it, joining an absolute path would discard
    // root, and the copy would go to the machine's real installation folder.
    const fs::path installed = root / fs::path(ZARMUN_INSTALLED_PRODUCTION).relative_path();
    // A decoy: if the program read this config.toml instead of the site settings, the settings
    // line would not be the one expected below.
    copy_production(installed, "not the settings read");
    const fs::path site = root / fs::path(ZARMUN_SITE_SETTINGS).relative_path();
    fs::create_directories(site.parent_path());
    write_text_file(site, good_settings);
    fs::create_directories(scratch.file("elsewhere"));
    // Built by hand because run_check has no place for a variable before the program's name. Set
    // there, ZARMUN_TEST_ROOT holds for this one command. The working folder is empty, so no
    // production can be found in it.
    const CommandRun rooted =
        run_command("cd " + shell_quoted(scratch.file("elsewhere").string()) +
                        " && ZARMUN_TEST_ROOT=" + shell_quoted(root.string()) + " " + ZARMUN_PROGRAM + " --check",
                    scratch.path());
    std::cout << rooted.out << rooted.err;
    const std::vector<std::string> lines = lines_of(rooted.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Production: " + installed.string() + "; settings: " + site.string());
    EXPECT_EQ(lines[1], "settings: OK, " + site.string());
    expect_all_passed(rooted, 1);
}

// --config comes before the production folder's own config.toml.
TEST(Check, TheConfigOptionComesFirst)
{
    const TempDirectory scratch("check-config");
    // Again a decoy in the production's folder; the usable settings are in venue.toml beside it.
    copy_production(scratch.file("show"), "not the settings read");
    write_text_file(scratch.file("venue.toml"), good_settings);
    const CommandRun run = run_check(scratch.path(), "--production show --config venue.toml");
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "settings: OK, " + scratch.file("venue.toml").string());
    expect_all_passed(run, 1);
}

// One fault, made in the copy before the check.
enum class Fault { remove, junk, copy_over, short_music, settings };

// `source` is null for the faults that do not use it, so read it only after looking at `fault`.
struct FaultCase {
    const char* name;
    Fault fault;
    const char* file;     // in the production's folder
    const char* source;   // copy_over: the file put in its place; settings: the settings text
    const char* expected; // the start of the one failed line
};

void make_fault(const fs::path& folder, const FaultCase& scenario)
{
    const fs::path path = folder / scenario.file;
    if (scenario.fault == Fault::remove) {
        fs::remove(path);
    } else if (scenario.fault == Fault::junk) {
        write_text_file(path, "\x03\x02\x23"); // no picture's header, no SPIR-V, no mesh, no whole track
    } else if (scenario.fault == Fault::copy_over) {
        // Without overwrite_existing, copy_file throws when the target exists. The file put in
        // place is an intact shader of the wrong stage, so it is the stage that fails and not the
        // format.
        fs::copy_file(folder / scenario.source, path, fs::copy_options::overwrite_existing);
    } else if (scenario.fault == Fault::short_music) {
        // A proper MP3 that is merely too short: 3 seconds against the 122 or more of the real
        // music. The expected line stops at "3." to leave the decimals free.
        write_tone_mp3(path, {.sample_rate = 44100,
                              .channels = 2,
                              .seconds = 3.0,
                              .frequency = 440.0,
                              .amplitude = 1000.0,
                              .both_channels = true});
    } else if (scenario.fault == Fault::settings) {
        // Replaces config.toml whole, so the case's text has to carry every setting, not just the
        // faulty one.
        write_text_file(path, scenario.source);
    }
}

class FaultyProduction : public testing::TestWithParam<FaultCase> {};

// Each case gets a fresh copy in a folder of its own, so faults do not add up and the cases can
// run in any order.
TEST_P(FaultyProduction, FailsThatCheckAlone)
{
    const FaultCase& scenario = GetParam();
    const TempDirectory scratch(std::string("check-") + scenario.name, {.keepAfterFailure = true});
    copy_production(scratch.file("show"), good_settings);
    // Must follow the copy, which writes config.toml itself and would throw on files already in
    // place.
    make_fault(scratch.file("show"), scenario);
    const CommandRun run = run_check(scratch.file("show"), "");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = lines_of(run.out);
    const std::vector<std::string> failures = failed_lines(lines);
    // More than one failure means the fault spilled over into another check; none means it went
    // unnoticed. Either way failures[0] must not be read.
    ASSERT_EQ(failures.size(), 1u) << run.out;
    EXPECT_EQ(failures[0].rfind(scenario.expected, 0), 0u) << failures[0];
    ASSERT_FALSE(lines.empty());
    // Settings with a [dmx] table add the daemon's check.
    const bool dmx =
        scenario.fault == Fault::settings && std::string(scenario.source).find("[dmx]") != std::string::npos;
    // In the condition above, the fault is compared first because a std::string cannot be made
    // from the null source of the remove, junk and music cases.
    const size_t checks = all_checks + (dmx ? 1 : 0);
    // If all_checks were 50, most faults would end with "49 of 50 checks passed, 1 failed", and
    // DmxDaemonAway with "50 of 51".
    EXPECT_EQ(lines.back(), std::to_string(checks - 1) + " of " + std::to_string(checks) + " checks passed, 1 failed");
}

// A new case must upset one check alone. The settings cases are therefore good_settings with one
// thing altered: the address, the width, an added [dmx] table, or a full-screen size. Expected
// texts break off where the machine's own values begin, as after "the monitor offers ".
const FaultCase fault_cases[] = {
    {"MissingShader", Fault::remove, "shaders/stars.frag.spv", nullptr,
     "shader shaders/stars.frag.spv: FAILED, missing or unreadable"},
    {"FragmentShaderAsVertex", Fault::copy_over, "shaders/flowmap.vert.spv", "shaders/flowmap.frag.spv",
     "shader shaders/flowmap.vert.spv: FAILED, not SPIR-V with a vertex entry point \"main\""},
    {"DamagedShader", Fault::junk, "shaders/textured.frag.spv", nullptr,
     "shader shaders/textured.frag.spv: FAILED, not SPIR-V with a fragment entry point \"main\""},
    {"PictureThatDoesNotDecode", Fault::junk, "assets_export/frame.jpg", nullptr,
     "picture assets_export/frame.jpg: FAILED, missing, unreadable or not a JPEG or PNG picture"},
    {"BadMesh", Fault::junk, production_content::planet_mesh_file, nullptr,
     "mesh assets_export/jupiter_GLTF/MESH_0_jupiter_color_corrected.mesh: FAILED, "},
    {"TrackThatDoesNotParse", Fault::junk, "sync_planetX.track", nullptr, "track sync_planetX.track: FAILED, "},
    {"MissingTrack", Fault::remove, "sync_LightLeft.track", nullptr, "track sync_LightLeft.track: FAILED, missing"},
    {"MusicTooShort", Fault::short_music, production_content::music_file, nullptr,
     "music assets_export/space_noise.mp3: FAILED, 3."},
    {"UnparsableLightsAddress", Fault::settings, "config.toml",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"192.168.1\"\nport = 9000\n",
     "lights: FAILED, \"192.168.1\" is not a dotted-decimal IPv4 address"},
    {"WindowLargerThanTheDeviceDraws", Fault::settings, "config.toml",
     "[window]\nwidth = 40000\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = 9000\n",
     "window size: FAILED, 40000 x 360 is larger than the device draws (the device's largest image side is "},
    // The test runs in a network namespace of its own, where no daemon listens.
    {"DmxDaemonAway", Fault::settings, "config.toml",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = 9000\n"
     "[dmx]\ndaemon_port = 9310\n",
     "DMX: FAILED, olad on port 9310 does not answer"},
    {"FullScreenSizeTheDisplayLacks", Fault::settings, "config.toml",
     "[window]\nwidth = 641\nheight = 359\nfullscreen = true\n[lights]\nurl = \"127.0.0.1\"\nport = 9000\n",
     "display: FAILED, full screen at 641 x 359 is not available (the monitor offers "},
};

// The case names become the ends of the test names, where GoogleTest accepts letters, digits and
// underscores and wants no name twice.
INSTANTIATE_TEST_SUITE_P(Faults, FaultyProduction, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Settings that cannot be read: that line fails, the checks that judge by
// them are left out, and the rest still run.
TEST(Check, UnreadableSettingsFailTheirLine)
{
    const TempDirectory scratch("check-settings");
    copy_production(scratch.file("show"), good_settings);
    // The production's folder still holds good settings; the run must fail on the file asked for
    // and not fall back on them.
    const CommandRun run = run_check(scratch.file("show"), "--config missing.toml");
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> failures = failed_lines(lines_of(run.out));
    ASSERT_EQ(failures.size(), 1u) << run.out;
    // Here the name is expected as it was given, not as a whole path.
    EXPECT_EQ(failures[0].rfind("settings: FAILED, missing.toml", 0), 0u) << failures[0];
    // The closing count is not compared, because leaving checks out changes the total. The sound
    // line shows that the run went on after the failure.
    EXPECT_EQ(run.out.find("window size:"), std::string::npos);
    EXPECT_NE(run.out.find("sound device: OK, "), std::string::npos);
}

} // namespace
