#pragma once

#include <string>

// Where the production and its settings are, decided before anything runs:
// --config FILE first; then config.toml in the production folder (the one
// given with --production, or the working folder when it holds a production);
// else the site settings the package installs, with the installed production
// when no folder was given.

// The request, with the working folder and the folder standing in for "/"
// made explicit so the lookup is a plain function of its inputs.
struct PlaceRequest {
    std::string productionOption; // --production DIR; empty: not given
    std::string configOption;     // --config FILE; empty: not given
    std::string workingFolder;
    std::string root; // prefixed to the installed paths; empty: the real ones
};

struct ProductionPlace {
    std::string folder;       // the production's folder; empty: the working folder, entered as today
    std::string settingsFile; // the settings file to read
    bool asToday = false;     // started in a production folder with its own config.toml: nothing to say
};

// The installed production's folder and the site settings file, below `root`.
std::string installed_production_folder(const std::string& root);
std::string site_settings_file(const std::string& root);

// Looks at the working folder's and the given folder's files only; never fails.
ProductionPlace locate_production(const PlaceRequest& request);

// One line naming the production's folder and the settings file, for runs
// that are not started in their production folder.
std::string place_line(const ProductionPlace& place);

// The folder standing in for "/" in the installed paths, from the
// environment (ZARMUN_TEST_ROOT): for tests of the lookup only; empty when unset.
std::string root_from_environment();

struct CommandLine;

// Enters the production's folder, its path and the settings file's made
// absolute first (a relative --config, --render or --still path still means
// the one the program was started in), and names the settings file in
// `line`. Empty, or why the folder cannot be entered.
std::string enter_production(ProductionPlace* place, CommandLine* line);
