#include "tests/support/production_checks.h"

#include "sync/track_names.h"
#include "tests/support/screen_geometry.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr size_t datagram_size = 152;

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

std::vector<TrackKey> constant(float value)
{
    return {TrackKey{0, value, 0}};
}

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

std::optional<double> title_seconds(const std::string& title)
{
    static const std::regex format(R"(^Zar Mun - (\d+\.\d{6})s$)");
    std::smatch match;
    if (!std::regex_match(title, match, format)) {
        return std::nullopt;
    }
    return std::stod(match[1].str());
}

bool is_background(const XDisplayWatch::Pixel& pixel)
{
    return pixel.r < 30 && pixel.g < 30 && pixel.b < 30;
}

} // namespace

FixtureOptions stepped_front_options(int lightsPort)
{
    FixtureOptions options;
    options.lightsPort = lightsPort;
    options.musicSeconds = 125.0;
    options.tracks.push_back({track_names::LightFront, {{0, 0.5f, 0}, {400, 1.0f, 0}, {1000, 2.5f, 0}}});
    return options;
}

LightColour first_front_colour(const LightsReceiver::Datagram& datagram)
{
    constexpr size_t first_front_light = 8; // after the header; its colour follows three bytes on
    return {datagram.bytes[first_front_light + 3], datagram.bytes[first_front_light + 4],
            datagram.bytes[first_front_light + 5]};
}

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

std::string pass_output_on(const ProgramRun& run)
{
    const std::string output = run.output();
    std::cout << output << "[the program " << run.ending() << "]\n" << std::flush;
    return output;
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

void expect_scene_on_screen(XDisplayWatch& watch, int width, int height)
{
    expect_scene_drawn([&watch](int x, int y) { return watch.window_pixel(x, y); }, width, height);
}

void expect_scene_drawn(const ScenePixel& pixel, int width, int height)
{
    const auto pixel_at = [&](double x, double y, double z) {
        const WindowPoint point = project_to_window(x, y, z, width, height);
        return pixel(point.x, point.y);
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
    const auto frame = pixel(width / 2, static_cast<int>(height * fixture_frame_band * 0.4));
    EXPECT_GT(frame.r, 200);
    EXPECT_GT(frame.g, 200);
    EXPECT_GT(frame.b, 200);
}

void press_key(XDisplayWatch& watch, const std::string& key)
{
    // Pressed and released at once: with the program frozen, it finds both in
    // one look at the keyboard, as it would a quick tap between two frames.
    const std::string window = std::to_string(watch.production_window());
    ASSERT_TRUE(xdotool("windowfocus --sync " + window));
    ASSERT_TRUE(xdotool("key --window " + window + " " + key));
}

void press_escape(XDisplayWatch& watch)
{
    press_key(watch, "Escape");
}
