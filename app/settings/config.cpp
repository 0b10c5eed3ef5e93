#include "app/settings/config.h"

#include <toml.hpp>

#include <limits>

#include "app/settings/dmx_settings.h"
#include "app/settings/settings_file.h"

namespace {

const toml::value& find_table(const toml::value& document, const std::string& path, const char* table)
{
    try {
        const toml::value& found = toml::find(document, table);
        found.as_table();
        return found;
    } catch (const std::exception& error) {
        throw settings_error(path, std::string("the table \"") + table + "\" is missing or is not a table",
                             error.what());
    }
}

// Finds table.key and takes it as T; the library throws when the key is
// missing or its value has another type.
template <typename T>
T read_value(const toml::value& document, const std::string& path, const char* table, const char* key,
             const char* type_name)
{
    const toml::value& values = find_table(document, path, table);
    try {
        return toml::find<T>(values, key);
    } catch (const std::exception& error) {
        throw settings_error(path, std::string(table) + "." + key + " is missing or is not " + type_name, error.what());
    }
}

// TOML integers are 64-bit; a value outside the range its setting can take
// is refused with the key named, never cut to fit.
int32_t read_in_range(const toml::value& document, const std::string& path, const char* table, const char* key,
                      toml::integer lowest, toml::integer highest, const std::string& range_text)
{
    const toml::integer written = read_value<toml::integer>(document, path, table, key, "an integer");
    if (written >= lowest && written <= highest)
        return static_cast<int32_t>(written);
    throw settings_error(path, std::string(table) + "." + key + " must be " + range_text + ", not " +
                                   std::to_string(written));
}

// A window size the window system could never open is refused here, with
// the file and key named, before any window or socket is made.
int32_t read_pixels(const toml::value& document, const std::string& path, const char* table, const char* key)
{
    constexpr toml::integer most = std::numeric_limits<int32_t>::max();
    return read_in_range(document, path, table, key, 1, most,
                         "a positive number of pixels (at most " + std::to_string(most) + ")");
}

// A UDP port, or 0 or less (as far as 32 bits go) to switch the lights off.
int32_t read_port(const toml::value& document, const std::string& path)
{
    return read_in_range(document, path, "lights", "port", std::numeric_limits<int32_t>::min(), 65535,
                         "a UDP port from 1 to 65535, or 0 or less for no lights");
}

} // namespace

Config read_config(const std::string& path)
{
    const toml::value document = read_settings_document(path);
    Config config;
    config.width = read_pixels(document, path, "window", "width");
    config.height = read_pixels(document, path, "window", "height");
    config.fullscreen = read_value<toml::boolean>(document, path, "window", "fullscreen", "a boolean");
    config.url = read_value<std::string>(document, path, "lights", "url", "a string");
    config.port = read_port(document, path);
    config.dmx = read_dmx_settings(document, path);
    return config;
}
