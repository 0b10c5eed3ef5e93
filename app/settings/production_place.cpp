#include "app/settings/production_place.h"

#include "app/settings/command_line.h"
#include "app/settings/production_files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool file_exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// A folder holds a production when its settings or its music are there: a
// production folder whose config.toml went missing still reads (and reports)
// its own, as it always did.
bool holds_production(const fs::path& folder)
{
    return file_exists(folder / config_file) || file_exists(folder / music_file);
}

} // namespace

std::string installed_production_folder(const std::string& root)
{
    return root + ZARMUN_INSTALLED_PRODUCTION;
}

std::string site_settings_file(const std::string& root)
{
    return root + ZARMUN_SITE_SETTINGS;
}

ProductionPlace locate_production(const PlaceRequest& request)
{
    ProductionPlace place;
    // The installed production is the site's: its settings are always the site's.
    const bool installed = request.productionOption.empty() && !holds_production(request.workingFolder);
    if (!request.productionOption.empty()) {
        place.folder = request.productionOption;
    } else if (installed) {
        place.folder = installed_production_folder(request.root);
    }
    if (!request.configOption.empty()) {
        place.settingsFile = request.configOption;
    } else if (place.folder.empty()) {
        place.settingsFile = config_file; // read where the program runs, named as it always was
    } else if (!installed && file_exists(fs::path(place.folder) / config_file)) {
        place.settingsFile = (fs::path(place.folder) / config_file).string();
    } else {
        place.settingsFile = site_settings_file(request.root);
    }
    place.asToday = place.folder.empty() && request.configOption.empty();
    return place;
}

std::string place_line(const ProductionPlace& place)
{
    return "Production: " + (place.folder.empty() ? std::string(".") : place.folder) +
           "; settings: " + place.settingsFile;
}

std::string root_from_environment()
{
    const char* root = std::getenv("ZARMUN_TEST_ROOT");
    return root != nullptr ? root : "";
}

std::string enter_production(ProductionPlace* place, CommandLine* line)
{
    if (!place->folder.empty()) {
        std::error_code error;
        place->folder = fs::absolute(place->folder, error).string();
        place->settingsFile = fs::absolute(place->settingsFile, error).string();
        if (!line->outputPath.empty()) {
            line->outputPath = fs::absolute(line->outputPath, error).string();
        }
        fs::current_path(place->folder, error);
        if (error) {
            return "zarmun: cannot enter the production folder " + place->folder + ": " + error.message();
        }
    }
    line->settingsFile = place->settingsFile;
    return {};
}
