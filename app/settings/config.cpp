#include "app/settings/config.h"

#include <toml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <vector>

#include "app/settings/toml_nesting.h"
#include "app/settings/utf8_text.h"
#include "assets/whole_file_reading.h"

namespace {

ConfigError config_error(const std::string& path, const std::string& problem, const std::string& library_text = {})
{
    std::string message = path + ": " + problem;
    if (!library_text.empty())
        message += "\n" + library_text;
    return ConfigError(message);
}

// A settings file is a few hundred bytes; anything near this size is not one
// (a link to a log or a disk image) and is refused before it is read.
constexpr std::uintmax_t largest_config_bytes = 1024 * 1024;

std::string read_config_text(const std::string& path)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        throw config_error(path, "the file is missing or is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (size > largest_config_bytes)
        throw config_error(path, "the file holds " + std::to_string(size) + " bytes, more than a settings file may (" +
                                     std::to_string(largest_config_bytes) + ")");
    // The limit holds for the reading too, so a file that grew since it was measured is still refused.
    std::vector<uint8_t> bytes;
    switch (read_whole_file(path, largest_config_bytes, bytes).failure) {
    case FileReadFailure::none:
        break;
    case FileReadFailure::cannot_open:
        throw config_error(path, "the file cannot be opened");
    case FileReadFailure::cannot_read:
        throw config_error(path, "the file cannot be read");
    case FileReadFailure::too_long:
        throw config_error(path,
                           "the file grew past " + std::to_string(largest_config_bytes) + " bytes while it was read");
    }
    return std::string(bytes.begin(), bytes.end());
}

// TOML documents are UTF-8, and the TOML library reads past its buffer on
// some invalid bytes inside a string, so it only ever sees checked text.
void check_utf8(const std::string& path, const std::string& text)
{
    const std::optional<size_t> offset = first_invalid_utf8_byte(text);
    if (!offset)
        return;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[*offset]));
    throw config_error(path, "not UTF-8 text (invalid byte " + std::string(byte) + " at offset " +
                                 std::to_string(*offset) + ")");
}

// Far deeper than any settings file needs, far shallower than what runs the
// TOML library out of stack.
constexpr int nesting_limit = 64;

void check_nesting(const std::string& path, const std::string& text)
{
    const std::optional<size_t> offset = first_bracket_nested_beyond(text, nesting_limit);
    if (!offset)
        return;
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*offset), '\n');
    throw config_error(path, "line " + std::to_string(line) + ": arrays or tables nested more than " +
                                 std::to_string(nesting_limit) + " levels deep");
}

toml::value parse_document(const std::string& path)
{
    const std::string text = read_config_text(path);
    check_utf8(path, text);
    check_nesting(path, text);
    std::istringstream stream(text);
    try {
        return toml::parse(stream, path);
    } catch (const std::exception& error) {
        throw config_error(path, "not a valid TOML document", error.what());
    }
}

const toml::value& find_table(const toml::value& document, const std::string& path, const char* table)
{
    try {
        const toml::value& found = toml::find(document, table);
        found.as_table();
        return found;
    } catch (const std::exception& error) {
        throw config_error(path, std::string("the table \"") + table + "\" is missing or is not a table", error.what());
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
        throw config_error(path, std::string(table) + "." + key + " is missing or is not " + type_name, error.what());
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
    throw config_error(path,
                       std::string(table) + "." + key + " must be " + range_text + ", not " + std::to_string(written));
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
    const toml::value document = parse_document(path);
    Config config;
    config.width = read_pixels(document, path, "window", "width");
    config.height = read_pixels(document, path, "window", "height");
    config.fullscreen = read_value<toml::boolean>(document, path, "window", "fullscreen", "a boolean");
    config.url = read_value<std::string>(document, path, "lights", "url", "a string");
    config.port = read_port(document, path);
    return config;
}
