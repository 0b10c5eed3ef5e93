#include "app/config.h"

#include <toml.hpp>

#include <filesystem>
#include <fstream>

namespace {

ConfigError config_error(const std::string& path, const std::string& problem,
                         const std::string& library_text = {}) {
    std::string message = path + ": " + problem;
    if (!library_text.empty()) message += "\n" + library_text;
    return ConfigError(message);
}

toml::value parse_document(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        throw config_error(path, "the file is missing or is not a regular file");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw config_error(path, "the file cannot be opened");
    try {
        return toml::parse(file, path);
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

// TOML integers are 64-bit; the program keeps their low 32 bits.
int32_t read_int32(const toml::value& document, const std::string& path, const char* table,
                   const char* key) {
    const auto value = read_value<toml::integer>(document, path, table, key, "an integer");
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

}  // namespace

Config read_config(const std::string& path) {
    const toml::value document = parse_document(path);
    Config config;
    config.width = read_int32(document, path, "window", "width");
    config.height = read_int32(document, path, "window", "height");
    config.fullscreen = read_value<toml::boolean>(document, path, "window", "fullscreen", "a boolean");
    config.url = read_value<std::string>(document, path, "lights", "url", "a string");
    config.port = read_int32(document, path, "lights", "port");
    return config;
}
