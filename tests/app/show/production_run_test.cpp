// The real program, started in a folder of fixture files under a virtual
// display with the software Vulkan driver, watched from outside: its window
// title, its lights datagrams, its pixels and how it ends.
#include "tests/support/fixture_production.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"
#include "tests/app/show/sound_recording.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr double production_end = 122.0;

// ---------------------------------------------------------------------------
// A short run, ended the ways a user ends it: Escape, the window's close
// button, or a stop signal from a terminal or a process manager.

enum class Ending { escape_key, close_request, sigint, sigterm };

struct ShortRunCase {
    const char* name;
    Ending ending;
    const char* stopLine; // what the program says on the request; null: nothing
};

void request_end(Ending ending, XDisplayWatch& watch, ProgramRun& run)
{
    if (ending == Ending::sigint || ending == Ending::sigterm) {
        run.send_signal(ending == Ending::sigint ? SIGINT : SIGTERM);
        return;
    }
    if (ending == Ending::close_request) {
        watch.send_close_request();
        return;
    }
    press_escape(watch);
}

// A stop request is answered with one line; other endings say nothing.
void expect_stop_line(const std::string& output, const char* stopLine)
{
    const std::string said = "Stop requested";
    const size_t first = output.find(said);
    if (stopLine == nullptr) {
        EXPECT_EQ(first, std::string::npos) << output;
        return;
    }
    EXPECT_NE(output.find(stopLine), std::string::npos) << output;
    EXPECT_EQ(output.find(said, first + 1), std::string::npos) << "said more than once:\n" << output;
}

class ShortRun : public testing::TestWithParam<ShortRunCase> {};

TEST_P(ShortRun, PlaysThenEndsAfterAtMostOneMoreFrame)
{
    LightsReceiver receiver;
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    ASSERT_GT(receiver.port(), 0);
    const FixtureOptions options = scene_options(receiver.port());
    const TempDirectory folder("e2e-" + std::string(GetParam().name), {.keepAfterFailure = true});
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run({ZARMUN_PROGRAM, folder.path()});
    ASSERT_TRUE(run.started());
    const bool playing = watch.pump_until([&] { return receiver.count() >= 40 || run.has_exited(); }, 120s);
    ASSERT_TRUE(playing && !run.has_exited()) << pass_output_on(run);
    watch.pump_until([&] { return frame_times(watch).size() >= 10; }, 10s);

    expect_lights_colours(receiver.received());
    expect_titles_well_formed(watch);
    expect_clock_advances(frame_times(watch));
    expect_scene_on_screen(watch, options.width, options.height);

    // Frozen, the program cannot be between "seeing" the request and acting
    // on it: everything it sends after it resumes is counted.
    run.pause();
    std::this_thread::sleep_for(200ms);
    const size_t datagramsBefore = receiver.count();
    request_end(GetParam().ending, watch, run);
    run.resume();

    const std::optional<int> status = run.wait_for_exit(20s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "still running (or killed) after the end request";
    EXPECT_EQ(*status, 0);
    expect_stop_line(output, GetParam().stopLine);
    std::this_thread::sleep_for(200ms);
    watch.pump(100ms);
    // The iteration that was under way when it froze, then the one that sees
    // the request: each sends one datagram and draws one frame.
    const size_t datagramsAfter = receiver.count() - datagramsBefore;
    EXPECT_GE(datagramsAfter, 1u);
    EXPECT_LE(datagramsAfter, 2u);
    EXPECT_TRUE(watch.production_window_destroyed());
    expect_one_datagram_per_frame(receiver, watch);
}

const ShortRunCase short_run_cases[] = {
    {"Escape", Ending::escape_key, nullptr},
    {"CloseRequest", Ending::close_request, nullptr},
    {"SIGINT", Ending::sigint, "Stop requested (SIGINT); ending the run\n"},
    {"SIGTERM", Ending::sigterm, "Stop requested (SIGTERM); ending the run\n"},
};

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Endings, ShortRun, testing::ValuesIn(short_run_cases), case_name<ShortRunCase>);

// ---------------------------------------------------------------------------
// Runs that must end before anything plays.

// copy_over puts copiedFile in place of spoiledFile; oversize writes a real
// PNG wider than any GPU's largest image there; huge_link makes it a link to
// a sparse file of a gigabyte.
enum class Spoil { nothing, remove, truncate, copy_over, oversize, huge_link };

struct RefusedStartCase {
    const char* name;
    const char* config; // null: no config.toml at all
    bool withoutDisplay;
    const char* expectedText;
    Spoil spoil = Spoil::nothing; // done to spoiledFile before the start
    const char* spoiledFile = nullptr;
    const char* copiedFile = nullptr;
    bool refusedByTheGpu = false;        // a setting the device cannot meet
    const char* vulkanDrivers = nullptr; // VK_ICD_FILENAMES for the run, naming no usable driver
};

// Bad content, and a size the device cannot make, are found while the
// engine comes up, after its window opened.
bool opens_window_first(const RefusedStartCase& scenario)
{
    return (scenario.spoil != Spoil::nothing && scenario.spoil != Spoil::huge_link) || scenario.refusedByTheGpu ||
           scenario.vulkanDrivers != nullptr;
}

void spoil_file(const fs::path& folder, const RefusedStartCase& scenario)
{
    const fs::path path = folder / scenario.spoiledFile;
    if (scenario.spoil == Spoil::remove) {
        fs::remove(path);
    } else if (scenario.spoil == Spoil::truncate) {
        write_text_file(path, "\x03\x02\x23"); // less than one word of SPIR-V, and no picture's header
    } else if (scenario.spoil == Spoil::copy_over) {
        fs::copy_file(folder / scenario.copiedFile, path, fs::copy_options::overwrite_existing);
    } else if (scenario.spoil == Spoil::oversize) {
        write_black_png(path, 32769, 1);
    } else if (scenario.spoil == Spoil::huge_link) {
        const fs::path huge = folder / "huge.img";
        write_text_file(huge, "[window]\n");
        fs::resize_file(huge, std::uintmax_t{1} << 30);
        fs::remove(path);
        fs::create_symlink(huge, path);
    }
}

class RefusedStart : public testing::TestWithParam<RefusedStartCase> {};

TEST_P(RefusedStart, EndsBeforePlayingAndSaysWhy)
{
    LightsReceiver receiver;
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    const RefusedStartCase& scenario = GetParam();
    FixtureOptions options = scene_options(receiver.port());
    options.musicSeconds = 2.0;
    const TempDirectory folder("e2e-" + std::string(scenario.name), {.keepAfterFailure = true});
    write_production_files(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());
    if (scenario.config != nullptr) {
        std::string text = scenario.config;
        const std::string portMark = "PORT";
        if (const size_t at = text.find(portMark); at != std::string::npos) {
            text.replace(at, portMark.size(), std::to_string(receiver.port()));
        }
        write_text_file(folder.path() / "config.toml", text);
    }
    if (scenario.spoiledFile != nullptr) {
        spoil_file(folder.path(), scenario);
        ASSERT_FALSE(HasFatalFailure());
    }

    std::vector<std::string> environment;
    if (scenario.vulkanDrivers != nullptr) {
        environment.push_back(std::string("VK_ICD_FILENAMES=") + scenario.vulkanDrivers);
    }
    ProgramRun run({.program = ZARMUN_PROGRAM,
                    .workingFolder = folder.path(),
                    .withoutDisplay = scenario.withoutDisplay,
                    .environment = environment});
    const std::optional<int> status = run.wait_for_exit(60s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "did not end by itself";
    // Without a display or a usable driver: 2; a bad setting or content file: 1 (README).
    EXPECT_EQ(*status, scenario.withoutDisplay || scenario.vulkanDrivers != nullptr ? 2 : 1);
    EXPECT_NE(output.find(scenario.expectedText), std::string::npos) << output;
    std::this_thread::sleep_for(200ms);
    watch.pump(100ms);
    if (!opens_window_first(scenario)) {
        EXPECT_EQ(watch.windows_created(), 0);
    }
    EXPECT_EQ(receiver.count(), 0u);
}

#define GOOD_CONFIG_TEXT                                                                                               \
    "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n"
constexpr const char* good_config = GOOD_CONFIG_TEXT;

const RefusedStartCase refused_start_cases[] = {
    {"NoConfigFile", nullptr, false, "config.toml"},
    {"NotToml", "[window\nwidth = 640\n", false, "config.toml"},
    {"MissingHeight", "[window]\nwidth = 640\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n", false,
     "height"},
    {"FullscreenNotBoolean",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = 1\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n", false,
     "fullscreen"},
    {"PortInWrongTable",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\nport = PORT\n[lights]\nurl = \"127.0.0.1\"\n", false,
     "port"},
    {"ZeroWidth", "[window]\nwidth = 0\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n",
     false, "config.toml: window.width must be a positive number of pixels (at most 2147483647), not 0"},
    // Its low 32 bits are 1700.
    {"WidthBeyond32Bits",
     "[window]\nwidth = 4294968996\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n",
     false, "config.toml: window.width must be a positive number of pixels (at most 2147483647), not 4294968996"},
    {"PortAbove16Bits",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = 65536\n", false,
     "config.toml: lights.port must be a UDP port from 1 to 65535, or 0 or less for no lights, not 65536"},
    {"ConfigLinkedToAHugeFile", good_config, false,
     "config.toml: the file holds 1073741824 bytes, more than a settings file may (1048576)", Spoil::huge_link,
     "config.toml"},
    {"NotUtf8",
     "# Zar M\xfcn\n[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\n"
     "port = PORT\n",
     false, "config.toml: not UTF-8 text (invalid byte 0xfc at offset 7)"},
    // A DMX patch the rig cannot take, refused before anything opens.
    {"DmxAddressPastTheUniverse", GOOD_CONFIG_TEXT "[dmx]\naddress = 513\n", false,
     "config.toml: dmx.address must be a DMX channel from 1 to 512, not 513"},
    {"DmxFootprintPastChannel512", GOOD_CONFIG_TEXT "[dmx]\n[dmx.group.back]\naddress = 500\nfootprint = \"rgbw\"\n",
     false,
     "config.toml: dmx.group.back: light 11 would take channels 512 to 515 of universe 1, outside channels 1 to 512"},
    {"DmxTwoLightsOnOneChannel", GOOD_CONFIG_TEXT "[dmx]\n[dmx.light.23]\naddress = 1\n", false,
     "config.toml: dmx.light.23 puts light 23 on channel 1 of universe 1, where config.toml: dmx puts light 0"},
    {"DmxUnknownFootprint", GOOD_CONFIG_TEXT "[dmx]\nfootprint = \"rgba\"\n", false,
     "config.toml: dmx.footprint must be \"rgb\", \"rgbw\" or \"dimmer-rgb\", not \"rgba\""},
    {"NoDisplay", good_config, true,
     "Start-up stopped: no Vulkan driver or no display is available for a window (X11: The DISPLAY environment "
     "variable is missing)\n"},
    {.name = "NoUsableVulkanDriver",
     .config = good_config,
     .withoutDisplay = false,
     .expectedText = "Could not create the Vulkan instance: the window system offers no Vulkan surface support",
     .vulkanDrivers = "/nonexistent/vulkan_icd.json"},
    {"MissingShader", good_config, false, "\"shaders/flowmap.frag.spv\" is missing", Spoil::remove,
     "shaders/flowmap.frag.spv"},
    {"TruncatedShader", good_config, false, "\"shaders/textured.vert.spv\" is missing or is not valid SPIR-V",
     Spoil::truncate, "shaders/textured.vert.spv"},
    {"FragmentShaderAsVertex", good_config, false, "\"shaders/flowmap.vert.spv\" is missing or is not valid SPIR-V",
     Spoil::copy_over, "shaders/flowmap.vert.spv", "shaders/flowmap.frag.spv"},
    {"VertexShaderAsFragment", good_config, false, "\"shaders/textured.frag.spv\" is missing or is not valid SPIR-V",
     Spoil::copy_over, "shaders/textured.frag.spv", "shaders/textured.vert.spv"},
    {"TextureTooLarge", good_config, false,
     "Failed to load texture file assets_export/jupiter_flowmap.png: 32769 x 1 pixels, larger than the GPU's "
     "largest image (",
     Spoil::oversize, "assets_export/jupiter_flowmap.png"},
    // The first picture is staged before the pipelines are built, each later
    // one while the one before it is uploaded: a damaged one is still reported
    // in its turn, and the start still ends cleanly.
    {"DamagedFirstTexture", good_config, false,
     "Failed to load texture file assets_export/jupiter_color_corrected.jpg\n"
     "Start-up stopped: texture \"jupiter_color\" could not be loaded from assets_export/jupiter_color_corrected.jpg",
     Spoil::truncate, "assets_export/jupiter_color_corrected.jpg"},
    {"DamagedTextureWhileTheNextIsStaged", good_config, false,
     "Texture loaded successfully assets_export/jupiter_flowmap.png\n"
     "Failed to load texture file assets_export/frame.jpg\n"
     "Start-up stopped: texture \"frame\" could not be loaded from assets_export/frame.jpg",
     Spoil::truncate, "assets_export/frame.jpg"},
    {.name = "WindowLargerThanTheGpuDraws",
     .config = "[window]\nwidth = 20000\nheight = 20000\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\n"
               "port = PORT\n",
     .withoutDisplay = false,
     .expectedText = "The window of 20000 x 20000 pixels is larger than the GPU can draw (at most ",
     .refusedByTheGpu = true},
    {.name = "WindowBeyondWhatTheWindowSystemHolds",
     .config = "[window]\nwidth = 100000\nheight = 100000\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\n"
               "port = PORT\n",
     .withoutDisplay = false,
     .expectedText = "The window of 100000 x 100000 pixels is larger than the GPU can draw (at most ",
     .refusedByTheGpu = true},
};
INSTANTIATE_TEST_SUITE_P(Cases, RefusedStart, testing::ValuesIn(refused_start_cases), case_name<RefusedStartCase>);

// ---------------------------------------------------------------------------
// The whole length, ended by the production itself, with sound: played to
// a sound server of the test's own and recorded from it.

TEST(FullLength, PlaysWithSoundAndEndsByItselfJustAfter122Seconds)
{
    ASSERT_TRUE(has_test_sound_server()) << "run it through tests/support/with_sound_server.sh";
    LightsReceiver receiver;
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    FixtureOptions options = scene_options(receiver.port());
    options.width = 320;
    options.height = 180;
    options.musicSeconds = 125.0;
    options.musicTone = true;
    const TempDirectory folder("e2e-full-length", {.keepAfterFailure = true});
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    SoundRecording recording(folder.path() / "recording");
    ASSERT_TRUE(recording.started());
    ProgramRun run({ZARMUN_PROGRAM, folder.path()});
    ASSERT_TRUE(run.started());
    watch.pump_until([&] { return run.has_exited(); }, 240s);
    const std::optional<int> status = run.wait_for_exit(1s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(recording.stop());
    ASSERT_TRUE(status.has_value()) << "did not end by itself";
    EXPECT_EQ(*status, 0);
    // The music played on the device, its clock drove the run, and it was
    // heard for as long as the run lasted and no longer than the music.
    EXPECT_EQ(output.find("music:"), std::string::npos) << output;
    const double heard = recording.sounding_seconds();
    EXPECT_GT(heard, 110.0);
    EXPECT_LT(heard, options.musicSeconds + 1.0);
    std::this_thread::sleep_for(200ms);
    watch.pump(200ms);

    const std::vector<double> times = frame_times(watch);
    expect_clock_advances(times);
    EXPECT_GT(times.back(), production_end);
    // The first frame past the end is drawn, and one more in the iteration
    // that notices it; a later end would show more.
    const auto pastEnd = std::count_if(times.begin(), times.end(), [](double t) { return t > production_end; });
    EXPECT_GE(pastEnd, 1);
    EXPECT_LE(pastEnd, 2);

    const auto datagrams = receiver.received();
    ASSERT_GE(datagrams.size(), 2u);
    expect_lights_colours(datagrams);
    expect_one_datagram_per_frame(receiver, watch);
}

} // namespace
