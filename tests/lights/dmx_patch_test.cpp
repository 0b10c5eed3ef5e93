/*
 * Checks how a patch, which gives each of the 24 light entries a universe, a first channel and a
 * footprint, turns stage colours into channel values. The layout tests share one path: a patch is
 * filled, blank_universe_frames makes frames from it, write_dmx_channels writes the colours into
 * them, and channels_of reads a run of channels back. The other tests cover the small text and
 * name helpers, and dmx_patch_problem, which judges a patch from its addresses and footprints
 * alone, before any frame exists.
 */
#include <gtest/gtest.h>

#include "lights/dmx_patch.h"

namespace {

// Each entry starts where the one before it ends. The entry range is half-open, so 0 to
// entry_count covers entries 0 to 23. The last field is the setting's name, which
// dmx_patch_problem quotes in its message.
DmxPatch block_patch(uint32_t universe, int64_t address, DmxFootprint footprint)
{
    DmxPatch patch;
    place_in_a_row(patch, 0, lights_layout::entry_count, {universe, address, footprint, "config.toml: dmx"});
    return patch;
}

// One colour per light, each different, so a light written to the wrong
// channels shows.
StageColours distinct_colours()
{
    StageColours colours;
    // Reds run from 10 to 33, greens from 100 to 123 and blues from 200 to 223, so no value occurs
    // twice and none equals the 0 of an unused channel.
    for (size_t entry = 0; entry < colours.size(); ++entry)
        colours[entry] = {static_cast<uint8_t>(10 + entry), static_cast<uint8_t>(100 + entry),
                          static_cast<uint8_t>(200 + entry)};
    return colours;
}

// Channels count from 1 and the array from 0: first 10 with count 3 copies indexes 9 to 11. The
// caller keeps the run inside the frame. A missing universe records a failure and gives an empty
// vector, so the test carries on to its comparison.
std::vector<uint8_t> channels_of(const std::vector<DmxUniverseFrame>& frames, uint32_t universe, int64_t first,
                                 size_t count)
{
    for (const DmxUniverseFrame& frame : frames)
        if (frame.universe == universe)
            return {frame.channels.begin() + (first - 1), frame.channels.begin() + (first - 1 + count)};
    ADD_FAILURE() << "no frame for universe " << universe;
    return {};
}

TEST(DmxLayout, RgbBlockFollowsTheDatagramOrderFromItsAddress)
{
    const DmxPatch patch = block_patch(3, 10, DmxFootprint::rgb);
    const StageColours colours = distinct_colours();
    std::vector<DmxUniverseFrame> frames = blank_universe_frames(patch);
    write_dmx_channels(patch, colours, frames);

    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].universe, 3u);
    // The first entry (light 0) at channels 10..12, the last (light 18) at 79..81.
    EXPECT_EQ(channels_of(frames, 3, 10, 3), (std::vector<uint8_t>{10, 100, 200}));
    // Entry 23 starts at 10 + 23 * 3 = 79.
    EXPECT_EQ(channels_of(frames, 3, 79, 3), (std::vector<uint8_t>{33, 123, 223}));
    // The block fills channels 10 to 81, so 9 and 82 are its direct neighbours, and 1 and 512 are
    // the ends of the universe.
    for (int64_t channel : {1, 9, 82, 512})
        EXPECT_EQ(frames[0].channels[channel - 1], 0) << "channel " << channel << " belongs to no light";
}

struct FootprintCase {
    const char* name;
    DmxFootprint footprint;
    LightColour colour;
    std::vector<uint8_t> channels;
};

// For rgbw the smallest component moves to white and is taken off all three: (186, 147, 104)
// leaves 82, 43, 0 and white 104. For dimmer_rgb the largest, 186, becomes the dimmer and the
// colour is scaled by 255 / 186, rounded to nearest: 147 gives 201.5, so 202, and 104 gives 142.6,
// so 143. Black has no largest component to divide by and must still give four zeros.
const FootprintCase footprint_cases[] = {
    {"rgb", DmxFootprint::rgb, {186, 147, 104}, {186, 147, 104}},
    // The white every channel shares goes to the white emitter.
    {"rgbw_warm", DmxFootprint::rgbw, {186, 147, 104}, {82, 43, 0, 104}},
    {"rgbw_neutral_white", DmxFootprint::rgbw, {200, 200, 200}, {0, 0, 0, 200}},
    // Dimmer times the full-scale colour gives the colour back.
    {"dimmer_rgb_warm", DmxFootprint::dimmer_rgb, {186, 147, 104}, {186, 255, 202, 143}},
    {"dimmer_rgb_half_white", DmxFootprint::dimmer_rgb, {100, 100, 100}, {100, 255, 255, 255}},
    {"dimmer_rgb_dark", DmxFootprint::dimmer_rgb, {0, 0, 0}, {0, 0, 0, 0}},
};

class Footprint : public testing::TestWithParam<FootprintCase> {};

TEST_P(Footprint, WritesItsChannelsInOrder)
{
    const FootprintCase& c = GetParam();
    const DmxPatch patch = block_patch(1, 1, c.footprint);
    StageColours colours{};
    colours[1] = c.colour; // the second light, so the footprint's width shows in its address
    std::vector<DmxUniverseFrame> frames = blank_universe_frames(patch);
    write_dmx_channels(patch, colours, frames);
    EXPECT_EQ(dmx_channel_count(c.footprint), c.channels.size());
    // Entry 1 starts at 1 plus one footprint: channel 4 for rgb, channel 5 for the four-channel
    // kinds.
    EXPECT_EQ(channels_of(frames, 1, 1 + static_cast<int64_t>(c.channels.size()), c.channels.size()), c.channels);
}

INSTANTIATE_TEST_SUITE_P(Lights, Footprint, testing::ValuesIn(footprint_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DmxUniversesText, NamesOneOrSeveralInTheGivenOrder)
{
    EXPECT_EQ(universes_text({7}), "universe 7");
    EXPECT_EQ(universes_text({1, 2, 30}), "universes 1, 2, 30");
}

TEST(DmxFootprintNames, AreTheSettingsOwn)
{
    EXPECT_EQ(dmx_footprint_named("rgb"), DmxFootprint::rgb);
    EXPECT_EQ(dmx_footprint_named("rgbw"), DmxFootprint::rgbw);
    EXPECT_EQ(dmx_footprint_named("dimmer-rgb"), DmxFootprint::dimmer_rgb);
    // Names match exactly: capitals, a trailing space, or an underscore in place of the hyphen
    // give no value.
    for (const char* unknown : {"", "RGB", "rgba", "dimmer_rgb", "rgb "})
        EXPECT_FALSE(dmx_footprint_named(unknown).has_value()) << unknown;
}

TEST(DmxLayout, LightsPatchedApartLandInTheirOwnUniverses)
{
    // The second placement overwrites entries 19 to 23 and leaves the others where they were. Five
    // lights of four channels from 493 take 493 to 512, ending on the universe's last channel.
    DmxPatch patch = block_patch(1, 1, DmxFootprint::rgb);
    // The right group (entries 19..23) to universe 7 from channel 500, four channels each.
    place_in_a_row(patch, 19, 24, {7, 493, DmxFootprint::rgbw, "config.toml: dmx.group.right"});
    EXPECT_EQ(patched_universes(patch), (std::vector<uint32_t>{1, 7}));
    EXPECT_FALSE(dmx_patch_problem(patch).has_value());
    std::vector<DmxUniverseFrame> frames = blank_universe_frames(patch);
    write_dmx_channels(patch, distinct_colours(), frames);
    // Entry 23 (light 18) takes 509..512: (33, 123, 223) is white 33 and the rest above it.
    EXPECT_EQ(channels_of(frames, 7, 509, 4), (std::vector<uint8_t>{0, 90, 190, 33}));
    // Entry 18 starts at 1 + 18 * 3 = 55. The channels from 58 on, which entry 19 had before it
    // moved, stay blank.
    EXPECT_EQ(channels_of(frames, 1, 55, 3), (std::vector<uint8_t>{28, 118, 218})) << "entry 18, still in universe 1";
    EXPECT_EQ(channels_of(frames, 1, 58, 3), (std::vector<uint8_t>{0, 0, 0})) << "entry 19 moved to universe 7";
}

struct PatchProblemCase {
    const char* name;
    // Changes a valid block of 24 rgb lights at channel 1 of universe 1.
    void (*change)(DmxPatch&);
    const char* problem; // the whole line; null: no problem
};

const PatchProblemCase patch_problem_cases[] = {
    {"block_fits", [](DmxPatch&) {}, nullptr},
    {"block_ends_on_the_last_channel",
     [](DmxPatch& p) {
         // 24 lights of three channels need 72, and 441 + 72 - 1 = 512, so this is the highest
         // start that fits.
         place_in_a_row(p, 0, 24, {1, 441, DmxFootprint::rgb, "config.toml: dmx"});
     },
     nullptr},
    {"address_zero",
     [](DmxPatch& p) {
         place_in_a_row(p, 0, 24, {1, 0, DmxFootprint::rgb, "config.toml: dmx"});
     },
     "config.toml: dmx: light 0 would take channels 0 to 2 of universe 1, outside channels 1 to 512"},
    {"address_past_the_universe",
     [](DmxPatch& p) {
         // The index is the entry, while the message gives the light's id: entry 5 is light 21.
         p.fixtures[5] = {1, 513, DmxFootprint::rgb, "rig.toml: light.21"};
     },
     "rig.toml: light.21: light 21 would take channels 513 to 515 of universe 1, outside channels 1 to 512"},
    {"block_runs_past_channel_512",
     [](DmxPatch& p) {
         // Only the last entry crosses the end: 442 + 23 * 3 = 511, so it needs 511 to 513.
         place_in_a_row(p, 0, 24, {1, 442, DmxFootprint::rgb, "config.toml: dmx"});
     },
     "config.toml: dmx: light 18 would take channels 511 to 513 of universe 1, outside channels 1 to 512"},
    {"four_channels_from_510",
     [](DmxPatch& p) {
         p.fixtures[0] = {2, 510, DmxFootprint::dimmer_rgb, "config.toml: dmx.light.0"};
     },
     "config.toml: dmx.light.0: light 0 would take channels 510 to 513 of universe 2, outside channels 1 to 512"},
    {"two_lights_on_one_channel",
     [](DmxPatch& p) {
         // Channels 3 to 5 meet light 0 (1 to 3) and also light 1 (4 to 6). The message names the
         // lowest shared channel and only that one clash.
         p.fixtures[23] = {1, 3, DmxFootprint::rgb, "config.toml: dmx.light.18"};
     },
     "config.toml: dmx.light.18 puts light 18 on channel 3 of universe 1, where config.toml: dmx puts light 0"},
    {"same_channel_in_another_universe_is_free",
     [](DmxPatch& p) {
         p.fixtures[23] = {2, 3, DmxFootprint::rgb, "config.toml: dmx.light.18"};
     },
     nullptr},
    {"wider_footprint_overlaps_its_neighbour", [](DmxPatch& p) { p.fixtures[0].footprint = DmxFootprint::rgbw; },
     "config.toml: dmx puts light 1 on channel 4 of universe 1, where config.toml: dmx puts light 0"},
};

class PatchProblem : public testing::TestWithParam<PatchProblemCase> {};

TEST_P(PatchProblem, IsOneLineNamingTheSetting)
{
    DmxPatch patch = block_patch(1, 1, DmxFootprint::rgb);
    GetParam().change(patch);
    const std::optional<std::string> problem = dmx_patch_problem(patch);
    // The streamed *problem is evaluated only when the expectation fails, and then there is a text
    // to read.
    if (GetParam().problem == nullptr) {
        EXPECT_FALSE(problem.has_value()) << *problem;
        return;
    }
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(Patches, PatchProblem, testing::ValuesIn(patch_problem_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
