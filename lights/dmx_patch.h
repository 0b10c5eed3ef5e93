#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lights/lights_layout.h"
#include "lights/lights_packet.h"

// Where the 24 lights sit on a DMX512 rig: each light is one fixture at a
// first channel of a universe, taking as many channels as its footprint.

inline constexpr size_t dmx_channels_per_universe = 512;

// The channels one fixture takes, in order.
enum class DmxFootprint {
    rgb,        // red, green, blue
    rgbw,       // red, green, blue, white: the white part of the colour on the white channel
    dimmer_rgb, // master dimmer, then red, green, blue at full scale
};

// "rgb", "rgbw", "dimmer-rgb": the names the settings use.
inline constexpr std::array<std::string_view, 3> dmx_footprint_names = {"rgb", "rgbw", "dimmer-rgb"};
std::optional<DmxFootprint> dmx_footprint_named(std::string_view name);
size_t dmx_channel_count(DmxFootprint footprint);

// Where one light sits. `setting` names the file and table that placed it
// ("config.toml: dmx.group.front", "rig.toml: light.7"), so a problem names
// the key to mend.
struct DmxFixture {
    uint32_t universe = 1;
    int64_t address = 1; // first channel, 1..512
    DmxFootprint footprint = DmxFootprint::rgb;
    std::string setting;
};

// What the DMX output needs. Fixtures are in datagram entry order.
struct DmxPatch {
    std::array<DmxFixture, lights_layout::entry_count> fixtures;
    int refresh_rate = 40;       // DMX frames per second at most
    uint16_t daemon_port = 9010; // olad's client port on this machine
};

// Places the entries [first, end) one after another from `first_fixture`'s
// address, each taking its footprint's channels.
void place_in_a_row(DmxPatch& patch, size_t first, size_t end, const DmxFixture& first_fixture);

// The first problem of a patch, in one line naming the setting, or nothing
// when every light fits in its universe and no two share a channel.
std::optional<std::string> dmx_patch_problem(const DmxPatch& patch);

// The universes a patch uses, in ascending order, once each.
std::vector<uint32_t> patched_universes(const DmxPatch& patch);

// "universe 1" or "universes 1, 2", for the lines the crew reads.
std::string universes_text(const std::vector<uint32_t>& universes);

// One universe's 512 channels as they go to the daemon.
struct DmxUniverseFrame {
    uint32_t universe = 0;
    std::array<uint8_t, dmx_channels_per_universe> channels{};
};

// The frames for patched_universes(patch), all channels at zero.
std::vector<DmxUniverseFrame> blank_universe_frames(const DmxPatch& patch);

// Writes each light's colour into its channels; channels no light uses stay
// as they are. For a patch without problems, with `frames` those of
// blank_universe_frames for it.
void write_dmx_channels(const DmxPatch& patch, const StageColours& colours, std::vector<DmxUniverseFrame>& frames);
