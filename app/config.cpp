#include "app/config.h"

#include <toml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/toml_nesting.h"
#include "app/utf8_text.h"

namespace {

ConfigError config_error(const std::string& path, const std::string& problem,
                         const std::string& library_text = {}) {
    std::string message = path + ": " + problem;
    if (!library_text.empty()) message += "\n" + library_text;
    return ConfigError(message);
}

std::string read_whole_file(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        throw config_error(path, "the file is missing or is not a regular file");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw config_error(path, "the file cannot be opened");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// TOML documents are UTF-8, and the TOML library reads past its buffer on
// some invalid bytes inside a string, so it only ever sees checked text.
void check_utf8(const std::string& path, const std::string& text) {
    const std::optional<size_t> offset = first_invalid_utf8_byte(text);
    if (!offset) return;
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[*offset]));
    throw config_error(path, "not UTF-8 text (invalid byte " + std::string(byte) + " at offset " +
                                 std::to_string(*offset) + ")");
}

// Far deeper than any settings file needs, far shallower than what runs the
// TOML library out of stack.
constexpr int nesting_limit = 64;

void check_nesting(const std::string& path, const std::string& text) {
    const std::optional<size_t> offset = first_bracket_nested_beyond(text, nesting_limit);
    if (!offset) return;
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*offset), '\n');
    throw config_error(path, "line " + std::to_string(line) + ": arrays or tables nested more than " +
                                 std::to_string(nesting_limit) + " levels deep");
}

toml::value parse_document(const std::string& path) {
    const std::string text = read_whole_file(path);
    check_utf8(path, text);
    check_nesting(path, text);
    std::istringstream stream(text);
    try {
        return toml::parse(stream, path);
    } catch (const std::exception& error) {
        throw config_error(path, "not a valid TOML document", error.what());
    }
}

const toml::value& find_table(const toml::value& document, const std::string& path,
                              const char* table) {
    try {
        const toml::value& found = toml::find(document, table);
        found.as_table();
        return found;
    } catch (const std::exception& error) {
        throw config_error(path, std::string("the table \"") + table + "\" is missing or is not a table",
                           error.what());
    }
}

// Finds table.key and takes it as T; the library throws when the key is
// missing or its value has another type.
template <typename T>
T read_value(const toml::value& document, const std::string& path, const char* table,
             const char* key, const char* type_name) {
    const toml::value& values = find_table(document, path, table);
    try {
        return toml::find<T>(values, key);
    } catch (const std::exception& error) {
        throw config_error(path, std::string(table) + "." + key + " is missing or is not " +
                                     type_name, error.what());
    }
}

int32_t low_32_bits(toml::integer value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// TOML integers are 64-bit; the program keeps their low 32 bits.
int32_t read_int32(const toml::value& document, const std::string& path, const char* table,
                   const char* key) {
    return low_32_bits(read_value<toml::integer>(document, path, table, key, "an integer"));
}

// A window size the window system could never open is refused here, with
// the file and key named, before any window or socket is made.
int32_t read_pixels(const toml::value& document, const std::string& path, const char* table,
                    const char* key) {
    const toml::integer written = read_value<toml::integer>(document, path, table, key, "an integer");
    const int32_t kept = low_32_bits(written);
    if (kept > 0) return kept;
    std::string shown = std::to_string(written);
    if (written != kept) shown += " (" + std::to_string(kept) + " in its low 32 bits)";
    throw config_error(path, std::string(table) + "." + key +
                                 " must be a positive number of pixels, not " + shown);
}

}  // namespace

Config read_config(const std::string& path) {
    const toml::value document = parse_document(path);
    Config config;
    config.width = read_pixels(document, path, "window", "width");
    config.height = read_pixels(document, path, "window", "height");
    config.fullscreen = read_value<toml::boolean>(document, path, "window", "fullscreen", "a boolean");
    config.url = read_value<std::string>(document, path, "lights", "url", "a string");
    config.port = read_int32(document, path, "lights", "port");
    return config;
}
