#pragma once
#include "lights/lights_packet.h"
#include "tests/support/fixture_production.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/program_run.h"
#include "tests/support/x_display.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The fixture scene the end-to-end runs play, and what they check of the
// real program from outside: its window titles, its pixels, its datagrams.

// A planet moved and turned by its tracks to one known place, letter Z
// raised above its own, and four different light values, so that a mix-up
// of tracks, their order or their groups shows.
FixtureOptions scene_options(int lightsPort);
void lay_out_production(const std::filesystem::path& folder, const FixtureOptions& options);

// A production with 125 s of music whose front lights step, so that each
// datagram says which stretch the clock was in: dim (0.5) before 40 s, full
// white (1.0) from 40 s, warm (2.5) from 100 s.
FixtureOptions stepped_front_options(int lightsPort);
// The colour of the datagram's first front light.
LightColour first_front_colour(const LightsReceiver::Datagram& datagram);

// The production's lines must reach the display wrapper, which fails the
// test on any validation message among them.
std::string pass_output_on(const ProgramRun& run);

// The production times the window's title showed, in the order seen.
std::vector<double> frame_times(const XDisplayWatch& watch);

void expect_titles_well_formed(const XDisplayWatch& watch);
void expect_one_datagram_per_frame(const LightsReceiver& receiver, const XDisplayWatch& watch);
// The last datagram carries the scene's four colours in their groups.
void expect_lights_colours(const std::vector<LightsReceiver::Datagram>& datagrams);
void expect_clock_advances(const std::vector<double>& times);
// The scene of scene_options as a window of that size shows it.
void expect_scene_on_screen(XDisplayWatch& watch, int width, int height);
// The same scene in any picture of that size: `pixel` gives the mean colour
// of the 3 x 3 square centred on a point, as the window's pixels are read.
using ScenePixel = std::function<XDisplayWatch::Pixel(int x, int y)>;
void expect_scene_drawn(const ScenePixel& pixel, int width, int height);

// An xdotool key name ("space", "Right", "Home", "Prior", "Next", ...).
void press_key(XDisplayWatch& watch, const std::string& key);
void press_escape(XDisplayWatch& watch);
