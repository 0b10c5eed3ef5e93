// Where the production and its settings are found: --config first, then
// config.toml in the production folder, then the site settings; the
// installed production when the working folder holds none and none is given.
#include "app/settings/production_files.h"
#include "app/settings/production_place.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// What each folder of a case holds.
enum class Holds { nothing, settings, music_only };

struct PlaceCase {
    const char* name;
    Holds workingFolder;
    bool productionGiven;
    Holds givenFolder; // when given
    bool configGiven;
    // Expected, with W the working folder, G the given folder, R the root
    // and C the --config file.
    const char* folder;   // "", "G" or "INSTALLED"
    const char* settings; // "config.toml", "G", "C" or "SITE"
    bool asToday;
};

void fill(const fs::path& folder, Holds holds)
{
    fs::create_directories(folder / fs::path(music_file).parent_path());
    if (holds == Holds::settings) {
        write_text_file(folder / config_file, "[window]\n");
    } else if (holds == Holds::music_only) {
        write_text_file(folder / music_file, "ID3");
    }
}

class Lookup : public testing::TestWithParam<PlaceCase> {};

TEST_P(Lookup, FindsTheProductionAndItsSettingsInOrder)
{
    const PlaceCase& scenario = GetParam();
    const TempDirectory scratch("place");
    const fs::path working = scratch.file("working");
    const fs::path given = scratch.file("given");
    const fs::path root = scratch.file("root");
    const std::string configFile = scratch.file("venue.toml").string();
    fill(working, scenario.workingFolder);
    fill(given, scenario.givenFolder);
    // The installed production holds its own settings file: the site's are read all the same.
    fill(root / fs::path(installed_production_folder("")).relative_path(), Holds::settings);

    const ProductionPlace place = locate_production({.productionOption = scenario.productionGiven ? given.string() : "",
                                                     .configOption = scenario.configGiven ? configFile : "",
                                                     .workingFolder = working.string(),
                                                     .root = root.string()});

    const std::string expectedFolder = std::string(scenario.folder) == "G" ? given.string()
                                       : std::string(scenario.folder) == "INSTALLED"
                                           ? root.string() + ZARMUN_EXPECTED_PRODUCTION
                                           : "";
    const std::string settings = scenario.settings;
    const std::string expectedSettings = settings == "G"      ? (given / config_file).string()
                                         : settings == "C"    ? configFile
                                         : settings == "SITE" ? root.string() + ZARMUN_EXPECTED_SITE_SETTINGS
                                                              : std::string(config_file);
    EXPECT_EQ(place.folder, expectedFolder);
    EXPECT_EQ(place.settingsFile, expectedSettings);
    EXPECT_EQ(place.asToday, scenario.asToday);
}

const PlaceCase place_cases[] = {
    // Started in a production folder: as always.
    {"InAProductionFolder", Holds::settings, false, Holds::nothing, false, "", "config.toml", true},
    // Its config.toml gone missing: still its own, reported as before.
    {"InAProductionFolderWithoutSettings", Holds::music_only, false, Holds::nothing, false, "", "config.toml", true},
    {"InAProductionFolderWithConfigOption", Holds::settings, false, Holds::nothing, true, "", "C", false},
    // Started elsewhere: the installed production with the site's settings.
    {"ElsewhereInstalled", Holds::nothing, false, Holds::nothing, false, "INSTALLED", "SITE", false},
    {"ElsewhereInstalledWithConfigOption", Holds::nothing, false, Holds::nothing, true, "INSTALLED", "C", false},
    // A production given: its own settings, else the site's.
    {"GivenWithSettings", Holds::nothing, true, Holds::settings, false, "G", "G", false},
    {"GivenWithoutSettings", Holds::nothing, true, Holds::music_only, false, "G", "SITE", false},
    {"GivenWithConfigOption", Holds::nothing, true, Holds::settings, true, "G", "C", false},
    // The given folder wins over the working folder's production.
    {"GivenFromAProductionFolder", Holds::settings, true, Holds::music_only, false, "G", "SITE", false},
};

INSTANTIATE_TEST_SUITE_P(Order, Lookup, testing::ValuesIn(place_cases),
                         [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(PlaceLine, NamesTheFolderAndTheSettingsFile)
{
    EXPECT_EQ(place_line({.folder = "/srv/show", .settingsFile = "/etc/zarmun/config.toml"}),
              "Production: /srv/show; settings: /etc/zarmun/config.toml");
    EXPECT_EQ(place_line({.folder = "", .settingsFile = "/srv/venue.toml"}),
              "Production: .; settings: /srv/venue.toml");
}

TEST(InstalledPaths, LieBelowTheRoot)
{
    EXPECT_EQ(installed_production_folder("/tmp/r"), std::string("/tmp/r") + ZARMUN_EXPECTED_PRODUCTION);
    EXPECT_EQ(site_settings_file("/tmp/r"), std::string("/tmp/r") + ZARMUN_EXPECTED_SITE_SETTINGS);
    EXPECT_EQ(site_settings_file(""), ZARMUN_EXPECTED_SITE_SETTINGS);
}

} // namespace
