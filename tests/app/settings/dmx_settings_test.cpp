/*
 * Checks the optional dmx settings: which universe, channel and footprint the lights get, and the
 * exact message when the settings are refused. DmxFiles writes config.toml, and rig.toml when its
 * text is given, in a scratch folder and runs read_config on it. The first tests look at the
 * resulting DmxPatch; the refused_cases table goes through refusal, which returns the error text
 * with the folder replaced. Settings lie in layers, the block, then groups, then single lights,
 * and the narrower one wins.
 */
#include <gtest/gtest.h>

#include "app/settings/config.h"
#include "tests/support/temp_directory.h"

namespace {

// Goes after the dmx text: it opens with a [window] header, which ends whichever table that text
// left open, and a root key such as dmx = 1 must stand before the first header.
constexpr const char* window_and_lights = "[window]\nwidth = 640\nheight = 360\nfullscreen = false\n"
                                          "[lights]\nurl = \"127.0.0.1\"\nport = 9000\n";

// config.toml of `dmx` and the settings above, and optionally a patch file
// beside it, read.
struct DmxFiles {
    // Declared before config_path, whose initialiser uses it; members are initialised in order of
    // declaration.
    TempDirectory scratch{"dmx-settings-test"};
    std::string config_path = scratch.file("config.toml").string();

    Config read(const std::string& dmx, const char* patch_file_text = nullptr)
    {
        write_text_file(config_path, dmx + window_and_lights);
        if (patch_file_text != nullptr)
            write_text_file(scratch.file("rig.toml"), patch_file_text);
        return read_config(config_path);
    }

    // The whole message, with the scratch folder's path written as "DIR".
    std::string refusal(const std::string& dmx, const char* patch_file_text = nullptr)
    {
        try {
            read(dmx, patch_file_text);
        } catch (const ConfigError& error) {
            std::string message = error.what();
            const std::string folder = scratch.path().string();
            // A message can hold the path more than once, as in two_lights_on_one_channel. The
            // loop ends because DIR does not contain the folder's path.
            for (size_t at = message.find(folder); at != std::string::npos; at = message.find(folder))
                message.replace(at, folder.size(), "DIR");
            return message;
        }
        // Equals no expected message, so a case that is wrongly accepted fails with this text in
        // the comparison.
        return "(read without a problem)";
    }
};

TEST(DmxSettings, WithoutTheTableThereIsNoDmxOutput)
{
    DmxFiles files;
    EXPECT_FALSE(files.read("").dmx.has_value());
}

TEST(DmxSettings, AnEmptyTableIsTheBlockOfRgbLightsFromChannelOneOfUniverseOne)
{
    DmxFiles files;
    const std::optional<DmxPatch> patch = files.read("[dmx]\n").dmx;
    // Stops the test here when there is no patch, since the lines below dereference the optional.
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->refresh_rate, 40);
    EXPECT_EQ(patch->daemon_port, 9010);
    // An rgb light takes 3 channels, so entry 0 starts at channel 1, entry 1 at 4 and entry 2 at
    // 7. The index is the place in the patch, not the light's number: in the next test entry 7 is
    // light 19.
    for (size_t entry = 0; entry < patch->fixtures.size(); ++entry) {
        EXPECT_EQ(patch->fixtures[entry].universe, 1u);
        EXPECT_EQ(patch->fixtures[entry].address, static_cast<int64_t>(1 + 3 * entry));
        EXPECT_EQ(patch->fixtures[entry].footprint, DmxFootprint::rgb);
    }
}

TEST(DmxSettings, GroupsAndLightsArePlacedOverTheBlockInConfigAndPatchFile)
{
    DmxFiles files;
    const std::optional<DmxPatch> patch =
        files
            .read("[dmx]\nuniverse = 2\naddress = 100\nfootprint = \"rgbw\"\nrefresh_rate = 25\ndaemon_port = 9100\n"
                  "patch = \"rig.toml\"\n"
                  "[dmx.group.back]\naddress = 1\nfootprint = \"dimmer-rgb\"\n"
                  "[dmx.light.19]\nuniverse = 5\naddress = 40\n",
                  "[group.left]\nuniverse = 3\naddress = 10\n[light.8]\naddress = 300\nfootprint = \"rgb\"\n")
            .dmx;
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->refresh_rate, 25);
    EXPECT_EQ(patch->daemon_port, 9100);
    const auto expect_at = [&](size_t entry, uint32_t universe, int64_t address, DmxFootprint footprint) {
        const DmxFixture& fixture = patch->fixtures[entry];
        EXPECT_EQ(fixture.universe, universe) << "entry " << entry;
        EXPECT_EQ(fixture.address, address) << "entry " << entry;
        EXPECT_EQ(fixture.footprint, footprint) << "entry " << entry;
    };
    // The block starts at 100 and rgbw takes 4 channels a light: 100 + 1 * 4 = 104.
    expect_at(1, 2, 104, DmxFootprint::rgbw);     // the block
    expect_at(7, 5, 40, DmxFootprint::rgbw);      // light 19, moved by its own table
    // The group starts at 1 and dimmer-rgb takes 4 channels, so 1 + 4 = 5. The group sets no
    // universe, so the block's 2 applies.
    expect_at(9, 2, 5, DmxFootprint::dimmer_rgb); // back group, second light
    expect_at(8, 2, 300, DmxFootprint::rgb);      // light 8: the patch file's table over the back group's
    expect_at(15, 3, 14, DmxFootprint::rgbw);     // left group from the patch file, block's footprint
    // The file and key that placed the light, in the form the clash message of
    // two_lights_on_one_channel uses.
    EXPECT_EQ(patch->fixtures[7].setting, files.config_path + ": dmx.light.19");
}

struct RefusedCase {
    const char* name;
    const char* dmx;
    const char* patch_file; // rig.toml beside config.toml; null: none
    const char* message;    // the whole message, the scratch folder as DIR
};

// In block_runs_past_channel_512, from 450 in steps of 3, entry 20 takes 510 to 512 and fits;
// entry 21 would start at 513, and the message names it by its light number, 16. In
// two_lights_on_one_channel light 0 holds channels 1 to 3 and light 3 would take 2 to 4, so 2 is
// the first they share. An rgbw light at 510 needs 510 to 513, one too many. Keys in a patch file
// are named without the dmx prefix.
const RefusedCase refused_cases[] = {
    {"unknown_footprint", "[dmx]\nfootprint = \"rgba\"\n", nullptr,
     "DIR/config.toml: dmx.footprint must be \"rgb\", \"rgbw\" or \"dimmer-rgb\", not \"rgba\""},
    {"misspelt_key", "[dmx]\nadress = 5\n", nullptr,
     "DIR/config.toml: dmx.adress is not a DMX setting (the settings here are universe, address, footprint, "
     "refresh_rate, daemon_port, patch, group, light)"},
    {"address_past_the_universe", "[dmx]\naddress = 513\n", nullptr,
     "DIR/config.toml: dmx.address must be a DMX channel from 1 to 512, not 513"},
    {"block_runs_past_channel_512", "[dmx]\naddress = 450\n", nullptr,
     "DIR/config.toml: dmx: light 16 would take channels 513 to 515 of universe 1, outside channels 1 to 512"},
    {"two_lights_on_one_channel", "[dmx]\n[dmx.light.3]\naddress = 2\n", nullptr,
     "DIR/config.toml: dmx.light.3 puts light 3 on channel 2 of universe 1, where DIR/config.toml: dmx puts light 0"},
    {"group_without_address", "[dmx]\n[dmx.group.front]\nuniverse = 2\n", nullptr,
     "DIR/config.toml: dmx.group.front.address is missing: give the first DMX channel, 1 to 512"},
    {"unknown_group", "[dmx]\n[dmx.group.middle]\naddress = 1\n", nullptr,
     "DIR/config.toml: dmx.group.middle is not a DMX setting (the settings here are front, back, left, right)"},
    {"unknown_light", "[dmx]\n[dmx.light.24]\naddress = 1\n", nullptr,
     "DIR/config.toml: dmx.light.24: there is no light 24 (the lights are 0 to 23)"},
    {"light_id_not_plain_decimal", "[dmx]\n[dmx.light.07]\naddress = 1\n", nullptr,
     "DIR/config.toml: dmx.light.07: there is no light 07 (the lights are 0 to 23)"},
    {"refresh_rate_beyond_dmx", "[dmx]\nrefresh_rate = 45\n", nullptr,
     "DIR/config.toml: dmx.refresh_rate must be 1 to 44 frames a second (DMX512 takes 44 at most), not 45"},
    {"negative_universe", "[dmx]\nuniverse = -1\n", nullptr,
     "DIR/config.toml: dmx.universe must be an OLA universe from 0 to 4294967295, not -1"},
    {"address_as_text", "[dmx]\naddress = \"1\"\n", nullptr, "DIR/config.toml: dmx.address must be an integer"},
    {"dmx_not_a_table", "dmx = 1\n", nullptr, "DIR/config.toml: dmx must be a table"},
    {"missing_patch_file", "[dmx]\npatch = \"absent.toml\"\n", nullptr,
     "DIR/absent.toml: the file is missing or is not a regular file"},
    {"patch_file_footprint_past_512", "[dmx]\npatch = \"rig.toml\"\n",
     "[light.5]\nuniverse = 9\naddress = 510\nfootprint = \"rgbw\"\n",
     "DIR/rig.toml: light.5: light 5 would take channels 510 to 513 of universe 9, outside channels 1 to 512"},
    {"patch_file_unknown_table", "[dmx]\npatch = \"rig.toml\"\n", "[lights.5]\naddress = 1\n",
     "DIR/rig.toml: lights is not a DMX setting (the settings here are group, light)"},
};

class RefusedDmxSettings : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDmxSettings, AreOneLineNamingTheFileAndKey)
{
    DmxFiles files;
    EXPECT_EQ(files.refusal(GetParam().dmx, GetParam().patch_file), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedDmxSettings, testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
