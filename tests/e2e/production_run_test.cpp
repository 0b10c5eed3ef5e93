// The real program, started in a folder of fixture files under a virtual
// display with the software Vulkan driver, watched from outside: its window
// title, its lights datagrams, its pixels and how it ends.
#include "sync/track_names.h"
#include "tests/e2e/fixture_production.h"
#include "tests/e2e/lights_receiver.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/screen_geometry.h"
#include "tests/e2e/x_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <thread>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr size_t datagram_size = 152;
constexpr double production_end = 122.0;

// Sets planetX/Y/Z and planetRot so that the planet's centre, R(rot) * (x, y,
// z), lands at (10, 0, -60): a turn of 120 degrees about (1, 1, 1) sends
// (x, y, z) to (z, x, y). A wrong order of rotation and translation, or of
// the three position tracks, puts the planet somewhere else entirely.
constexpr double planet_centre[3] = {10.0, 0.0, -60.0};
constexpr float planet_turn = 2.0943951f;

// Letter Z's track at 2: raised half a unit above its composed place, shown whole.
constexpr float letter_z_value = 2.0f;
constexpr double letter_z_x = -4.8;
constexpr double letter_z_lift = 0.5;
constexpr double letter_depth = -20.0;

std::vector<TrackKey> constant(float value) { return {TrackKey{0, value, 0}}; }

// The four groups get four different values, so that a mix-up of their
// order shows in the colours.
struct LightGroup {
    const char* track;
    float value;
    int firstEntry;
    int entries;
    uint8_t colour[3];
};
constexpr LightGroup light_groups[] = {
    {track_names::LightFront, 1.0f, 0, 8, {200, 200, 200}},
    {track_names::LightBack, 3.0f, 8, 6, {186, 147, 104}},
    {track_names::LightLeft, 0.5f, 14, 5, {100, 100, 100}},
    {track_names::LightRight, 2.5f, 19, 5, {93, 73, 52}},
};

FixtureOptions scene_options(int lightsPort)
{
    FixtureOptions options;
    options.lightsPort = lightsPort;
    for (const LightGroup& group : light_groups) {
        options.tracks.push_back({group.track, constant(group.value)});
    }
    options.tracks.push_back({track_names::planetRot, constant(planet_turn)});
    options.tracks.push_back({track_names::planetX, constant(static_cast<float>(planet_centre[1]))});
    options.tracks.push_back({track_names::planetY, constant(static_cast<float>(planet_centre[2]))});
    options.tracks.push_back({track_names::planetZ, constant(static_cast<float>(planet_centre[0]))});
    options.tracks.push_back({track_names::Z, constant(letter_z_value)});
    return options;
}

void lay_out_production(const fs::path& folder, const FixtureOptions& options)
{
    write_production_files(folder, options);
    write_text_file(folder / "config.toml", config_text(options));
}

// The production's lines must reach the display wrapper, which fails the
// test on any validation message among them.
std::string pass_output_on(const ProgramRun& run)
{
    const std::string output = run.output();
    std::cout << output << std::flush;
    return output;
}

std::optional<double> title_seconds(const std::string& title)
{
    static const std::regex format(R"(^Zar Mun - (\d+\.\d{6})s$)");
    std::smatch match;
    if (!std::regex_match(title, match, format)) {
        return std::nullopt;
    }
    return std::stod(match[1].str());
}

std::vector<double> frame_times(const XDisplayWatch& watch)
{
    std::vector<double> times;
    for (const auto& change : watch.title_changes()) {
        if (const auto seconds = title_seconds(change.title)) {
            times.push_back(*seconds);
        }
    }
    return times;
}

void expect_titles_well_formed(const XDisplayWatch& watch)
{
    for (const auto& change : watch.title_changes()) {
        // Before the first frame the window has the bare production title.
        EXPECT_TRUE(change.title == "Zar Mun" || title_seconds(change.title)) << '"' << change.title << '"';
    }
}

// Every main-loop iteration sends one datagram and draws one frame, and every
// frame sets the title once; the window's own first title may be counted too.
void expect_one_datagram_per_frame(const LightsReceiver& receiver, const XDisplayWatch& watch)
{
    const size_t datagrams = receiver.count();
    const size_t titles = watch.title_changes().size();
    EXPECT_TRUE(datagrams == titles || datagrams + 1 == titles)
        << datagrams << " datagrams for " << titles << " title changes";
}

void expect_lights_colours(const std::vector<LightsReceiver::Datagram>& datagrams)
{
    ASSERT_FALSE(datagrams.empty());
    for (const auto& datagram : datagrams) {
        ASSERT_EQ(datagram.bytes.size(), datagram_size);
    }
    const std::vector<uint8_t>& bytes = datagrams.back().bytes;
    for (const LightGroup& group : light_groups) {
        for (int entry = group.firstEntry; entry < group.firstEntry + group.entries; ++entry) {
            const size_t offset = 8 + 6 * static_cast<size_t>(entry);
            SCOPED_TRACE(std::string(group.track) + " entry " + std::to_string(entry));
            EXPECT_EQ(bytes[offset], 0x01);
            EXPECT_EQ(bytes[offset + 3], group.colour[0]);
            EXPECT_EQ(bytes[offset + 4], group.colour[1]);
            EXPECT_EQ(bytes[offset + 5], group.colour[2]);
        }
    }
}

// The production time, as the titles show it, never goes backwards and moves
// on while the program plays; its pace against the wall clock depends on the
// machine's load.
void expect_clock_advances(const std::vector<double>& times)
{
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i], times[i - 1]) << "the production time went backwards";
    }
    EXPECT_GT(times.back(), times.front());
}

bool is_background(const XDisplayWatch::Pixel& pixel) { return pixel.r < 30 && pixel.g < 30 && pixel.b < 30; }

void expect_scene_on_screen(XDisplayWatch& watch, int width, int height)
{
    const auto pixel_at = [&](double x, double y, double z) {
        const WindowPoint point = project_to_window(x, y, z, width, height);
        return watch.window_pixel(point.x, point.y);
    };
    // The planet's lower half, away from the title row, and the same place
    // mirrored to the left, where it would be had it not moved.
    const double below = 4.0;
    const auto planet = pixel_at(planet_centre[0], planet_centre[1] - below, planet_centre[2]);
    EXPECT_GT(planet.r, 120) << "planet expected at its tracked place";
    EXPECT_LT(planet.g, 60);
    EXPECT_LT(planet.b, 60);
    EXPECT_TRUE(is_background(pixel_at(-planet_centre[0], planet_centre[1] - below, planet_centre[2])));

    // Letter Z: its raised square covers y from -0.5 to 1.5.
    for (const double y : {1.25, 0.5}) {
        const auto letter = pixel_at(letter_z_x, y, letter_depth);
        EXPECT_GT(letter.g, 150) << "letter Z expected at y " << y;
        EXPECT_LT(letter.r, 80);
    }
    // Below the raised square but inside the unraised one.
    EXPECT_TRUE(is_background(pixel_at(letter_z_x, -0.5 - letter_z_lift / 2, letter_depth)))
        << "letter Z drawn where it would be without its lift";
    // Letters whose track is 0 are not shown at all.
    EXPECT_TRUE(is_background(pixel_at(-1.6, 0.0, letter_depth))) << "letter R shown at 0";

    // The post-process pass lays the frame picture's white band over the top.
    const auto frame = watch.window_pixel(width / 2, static_cast<int>(height * fixture_frame_band * 0.4));
    EXPECT_GT(frame.r, 200);
    EXPECT_GT(frame.g, 200);
    EXPECT_GT(frame.b, 200);
}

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
    // Pressed and released while the program is frozen: it finds both in one
    // look at the keyboard, as it would a quick tap between two frames.
    const std::string window = std::to_string(watch.production_window());
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    ASSERT_EQ(std::system(("xdotool key --window " + window + " Escape").c_str()), 0);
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
    const bool playing = watch.pump_until(
        [&] { return receiver.count() >= 40 || run.has_exited(); }, 120s);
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

template <typename Case> std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Endings, ShortRun, testing::ValuesIn(short_run_cases), case_name<ShortRunCase>);

// ---------------------------------------------------------------------------
// Runs that must end before anything plays.

// copy_over puts copiedFile in place of spoiledFile; oversize writes a real
// PNG wider than any GPU's largest image there.
enum class Spoil { nothing, remove, truncate, copy_over, oversize };

struct RefusedStartCase {
    const char* name;
    const char* config; // null: no config.toml at all
    bool withoutDisplay;
    const char* expectedText;
    Spoil spoil = Spoil::nothing; // done to spoiledFile before the start
    const char* spoiledFile = nullptr;
    const char* copiedFile = nullptr;
};

// Bad content is found while the engine comes up, after its window opened.
bool opens_window_first(const RefusedStartCase& scenario) { return scenario.spoil != Spoil::nothing; }

void spoil_file(const fs::path& folder, const RefusedStartCase& scenario)
{
    const fs::path path = folder / scenario.spoiledFile;
    if (scenario.spoil == Spoil::remove) {
        fs::remove(path);
    } else if (scenario.spoil == Spoil::truncate) {
        write_text_file(path, "\x03\x02\x23"); // less than one word of SPIR-V
    } else if (scenario.spoil == Spoil::copy_over) {
        fs::copy_file(folder / scenario.copiedFile, path, fs::copy_options::overwrite_existing);
    } else if (scenario.spoil == Spoil::oversize) {
        write_black_png(path, 32769, 1);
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
    if (scenario.spoiledFile != nullptr) {
        spoil_file(folder.path(), scenario);
        ASSERT_FALSE(HasFatalFailure());
    }
    if (scenario.config != nullptr) {
        std::string text = scenario.config;
        const std::string portMark = "PORT";
        if (const size_t at = text.find(portMark); at != std::string::npos) {
            text.replace(at, portMark.size(), std::to_string(receiver.port()));
        }
        write_text_file(folder.path() / "config.toml", text);
    }

    ProgramRun run({ZARMUN_PROGRAM, folder.path(), scenario.withoutDisplay});
    const std::optional<int> status = run.wait_for_exit(60s);
    const std::string output = pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "did not end by itself";
    EXPECT_NE(*status, 0);
    if (scenario.spoil != Spoil::nothing) {
        EXPECT_EQ(*status, 1) << "a bad content file stops start-up with status 1";
    }
    EXPECT_NE(output.find(scenario.expectedText), std::string::npos) << output;
    std::this_thread::sleep_for(200ms);
    watch.pump(100ms);
    if (!opens_window_first(scenario)) {
        EXPECT_EQ(watch.windows_created(), 0);
    }
    EXPECT_EQ(receiver.count(), 0u);
}

constexpr const char* good_config =
    "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n";

const RefusedStartCase refused_start_cases[] = {
    {"NoConfigFile", nullptr, false, "config.toml"},
    {"NotToml", "[window\nwidth = 640\n", false, "config.toml"},
    {"MissingHeight",
     "[window]\nwidth = 640\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n", false, "height"},
    {"FullscreenNotBoolean",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = 1\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n", false,
     "fullscreen"},
    {"PortInWrongTable",
     "[window]\nwidth = 640\nheight = 360\nfullscreen = false\nport = PORT\n[lights]\nurl = \"127.0.0.1\"\n", false,
     "port"},
    {"ZeroWidth",
     "[window]\nwidth = 0\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\nport = PORT\n", false,
     "config.toml: window.width must be a positive number of pixels, not 0"},
    {"NotUtf8",
     "# Zar M\xfcn\n[window]\nwidth = 640\nheight = 360\nfullscreen = false\n[lights]\nurl = \"127.0.0.1\"\n"
     "port = PORT\n",
     false, "config.toml: not UTF-8 text (invalid byte 0xfc at offset 7)"},
    {"NoDisplay", good_config, true, "Start-up stopped: no Vulkan"},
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
};
INSTANTIATE_TEST_SUITE_P(Cases, RefusedStart, testing::ValuesIn(refused_start_cases), case_name<RefusedStartCase>);

// ---------------------------------------------------------------------------
// The whole length, ended by the production itself.

TEST(FullLength, EndsByItselfJustAfter122Seconds)
{
    LightsReceiver receiver;
    XDisplayWatch watch;
    ASSERT_TRUE(watch.connected());
    FixtureOptions options = scene_options(receiver.port());
    options.width = 320;
    options.height = 180;
    options.musicSeconds = 125.0;
    const TempDirectory folder("e2e-full-length", {.keepAfterFailure = true});
    lay_out_production(folder.path(), options);
    ASSERT_FALSE(HasFatalFailure());

    ProgramRun run({ZARMUN_PROGRAM, folder.path()});
    ASSERT_TRUE(run.started());
    watch.pump_until([&] { return run.has_exited(); }, 240s);
    const std::optional<int> status = run.wait_for_exit(1s);
    pass_output_on(run);
    ASSERT_TRUE(status.has_value()) << "did not end by itself";
    EXPECT_EQ(*status, 0);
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
