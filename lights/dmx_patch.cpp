/*
 * Turns a patch of fixtures into the channel bytes of each DMX universe. place_in_a_row lays
 * fixtures out, dmx_patch_problem then has to accept the result, and blank_universe_frames makes
 * one zeroed frame per universe in use. write_dmx_channels fills those frames from the stage
 * colours as often as needed, and does no range checks of its own, so it relies on that earlier
 * acceptance. The code keeps no state between calls: patch and frames belong to the caller.
 */
#include "lights/dmx_patch.h"

#include <algorithm>
#include <map>

std::optional<DmxFootprint> dmx_footprint_named(std::string_view name)
{
    // The position in the name table is cast straight to the enum, so names and enumerators must
    // stay in the same order. The match is exact, case included.
    for (size_t index = 0; index < dmx_footprint_names.size(); ++index)
        if (dmx_footprint_names[index] == name)
            return static_cast<DmxFootprint>(index);
    return std::nullopt;
}

size_t dmx_channel_count(DmxFootprint footprint)
{
    // Everything but rgb counts as four channels. The count must agree with what write_fixture
    // writes, or the overlap check and the bytes part ways.
    return footprint == DmxFootprint::rgb ? 3 : 4;
}

void place_in_a_row(DmxPatch& patch, size_t first, size_t end, const DmxFixture& first_fixture)
{
    DmxFixture fixture = first_fixture;
    for (size_t entry = first; entry < end; ++entry) {
        patch.fixtures[entry] = fixture;
        // Three rgb fixtures from address 1 land on 1, 4 and 7. The universe never advances, so a
        // row that runs past 512 is left for dmx_patch_problem to report.
        fixture.address += static_cast<int64_t>(dmx_channel_count(fixture.footprint));
    }
}

namespace {

std::string light_name(size_t entry)
{
    return "light " + std::to_string(lights_layout::light_ids[entry]);
}

std::optional<std::string> placement_problem(const DmxFixture& fixture, size_t entry)
{
    // The end is inclusive: an rgbw fixture at 509 ends on 512 and fits, one at 510 ends on 513
    // and is refused.
    const int64_t end = fixture.address + static_cast<int64_t>(dmx_channel_count(fixture.footprint)) - 1;
    if (fixture.address >= 1 && end <= static_cast<int64_t>(dmx_channels_per_universe))
        return std::nullopt;
    return fixture.setting + ": " + light_name(entry) + " would take channels " + std::to_string(fixture.address) +
           " to " + std::to_string(end) + " of universe " + std::to_string(fixture.universe) +
           ", outside channels 1 to 512";
}

} // namespace

std::optional<std::string> dmx_patch_problem(const DmxPatch& patch)
{
    // Every placement is checked before any overlap, so the channel walk below only meets channels
    // 1 to 512.
    for (size_t entry = 0; entry < patch.fixtures.size(); ++entry)
        if (auto problem = placement_problem(patch.fixtures[entry], entry))
            return problem;
    // (universe, channel) -> the entry that took it first
    std::map<std::pair<uint32_t, int64_t>, size_t> taken;
    for (size_t entry = 0; entry < patch.fixtures.size(); ++entry) {
        const DmxFixture& fixture = patch.fixtures[entry];
        const auto count = static_cast<int64_t>(dmx_channel_count(fixture.footprint));
        for (int64_t channel = fixture.address; channel < fixture.address + count; ++channel) {
            // emplace leaves an existing key alone, so `at` then points to the earlier light. With
            // rgb fixtures at 1 and 3 in one universe, the second is reported on channel 3.
            const auto [at, fresh] = taken.emplace(std::pair{fixture.universe, channel}, entry);
            if (fresh)
                continue;
            const DmxFixture& other = patch.fixtures[at->second];
            return fixture.setting + " puts " + light_name(entry) + " on channel " + std::to_string(channel) +
                   " of universe " + std::to_string(fixture.universe) + ", where " + other.setting + " puts " +
                   light_name(at->second);
        }
    }
    return std::nullopt;
}

std::vector<uint32_t> patched_universes(const DmxPatch& patch)
{
    std::vector<uint32_t> universes;
    for (const DmxFixture& fixture : patch.fixtures)
        universes.push_back(fixture.universe);
    std::sort(universes.begin(), universes.end());
    // unique drops only equal neighbours, so the sort has to come first.
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    return universes;
}

std::string universes_text(const std::vector<uint32_t>& universes)
{
    std::string text = universes.size() == 1 ? "universe " : "universes ";
    for (size_t index = 0; index < universes.size(); ++index)
        text += (index == 0 ? "" : ", ") + std::to_string(universes[index]);
    return text;
}

std::vector<DmxUniverseFrame> blank_universe_frames(const DmxPatch& patch)
{
    std::vector<DmxUniverseFrame> frames;
    for (const uint32_t universe : patched_universes(patch))
        frames.push_back({.universe = universe});
    return frames;
}

namespace {

// The white every channel shares goes to the white emitter.
void write_rgbw(const LightColour& colour, uint8_t* channels)
{
    // As the smallest of the three, white can be subtracted without going below zero: 200, 150,
    // 100 becomes 100, 50, 0 and white 100.
    const uint8_t white = std::min({colour.red, colour.green, colour.blue});
    channels[0] = static_cast<uint8_t>(colour.red - white);
    channels[1] = static_cast<uint8_t>(colour.green - white);
    channels[2] = static_cast<uint8_t>(colour.blue - white);
    channels[3] = white;
}

// The brightest channel becomes the dimmer and the colour is stretched to
// full scale, so dimmer times colour gives the light's colour back.
void write_dimmer_rgb(const LightColour& colour, uint8_t* channels)
{
    const uint8_t dimmer = std::max({colour.red, colour.green, colour.blue});
    channels[0] = dimmer;
    const auto stretch = [dimmer](uint8_t value) {
        // Black would divide by zero, so it gives 0. Adding half the dimmer rounds to the nearest:
        // 186, 147, 104 gives dimmer 186 and colour 255, 202, 143. No value exceeds the dimmer, so
        // the result stays within 255.
        return dimmer == 0 ? uint8_t{0} : static_cast<uint8_t>((value * 255 + dimmer / 2) / dimmer);
    };
    channels[1] = stretch(colour.red);
    channels[2] = stretch(colour.green);
    channels[3] = stretch(colour.blue);
}

void write_fixture(const DmxFixture& fixture, const LightColour& colour, uint8_t* channels)
{
    switch (fixture.footprint) {
    case DmxFootprint::rgb:
        channels[0] = colour.red;
        channels[1] = colour.green;
        channels[2] = colour.blue;
        return;
    case DmxFootprint::rgbw:
        write_rgbw(colour, channels);
        return;
    case DmxFootprint::dimmer_rgb:
        write_dimmer_rgb(colour, channels);
        return;
    }
}

} // namespace

void write_dmx_channels(const DmxPatch& patch, const StageColours& colours, std::vector<DmxUniverseFrame>& frames)
{
    for (size_t entry = 0; entry < patch.fixtures.size(); ++entry) {
        const DmxFixture& fixture = patch.fixtures[entry];
        const auto frame = std::find_if(frames.begin(), frames.end(), [&](const DmxUniverseFrame& each) {
            return each.universe == fixture.universe;
        });
        if (frame == frames.end())
            continue;
        // Addresses count from 1 and the array from 0. An rgbw fixture at 509 writes indexes 508
        // to 511, the last four.
        write_fixture(fixture, colours[entry], frame->channels.data() + (fixture.address - 1));
    }
}
