#include "app/settings/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "app/settings/toml_nesting.h"
#include "app/settings/utf8_text.h"
#include "assets/whole_file_reading.h"

ConfigError settings_error(const std::string& path, const std::string& problem, const std::string& library_text)
{
    std::string message = path + ": " + problem;
    if (!library_text.empty())
        message += "\n" + library_text;
    return ConfigError(message);
}

namespace {

// A settings file is a few hundred bytes; anything near this size is not one
// (a link to a log or a disk image) and is refused before it is read.
constexpr std::uintmax_t largest_config_bytes = 1024 * 1024;

std::string read_config_text(const std::string& path)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored))
        throw settings_error(path, "the file is missing or is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ignored);
    if (size > largest_config_bytes)
        throw settings_error(path, "the file holds " + std::to_string(size) +
                                       " bytes, more than a settings file may (" +
                                       std::to_string(largest_config_bytes) + ")");
    // The limit holds for the reading too, so a file that grew since it was measured is still refused.
    std::vector<uint8_t> bytes;
    switch (read_whole_file(path, largest_config_bytes, bytes).failure) {
    case FileReadFailure::none:
        break;
    case FileReadFailure::cannot_open:
        throw settings_error(path, "the file cannot be opened");
    case FileReadFailure::cannot_read:
        throw settings_error(path, "the file cannot be read");
    case FileReadFailure::too_long:
        throw settings_error(path,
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
    throw settings_error(path, "not UTF-8 text (invalid byte " + std::string(byte) + " at offset " +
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
    throw settings_error(path, "line " + std::to_string(line) + ": arrays or tables nested more than " +
                                   std::to_string(nesting_limit) + " levels deep");
}

} // namespace

toml::value read_settings_document(const std::string& path)
{
    const std::string text = read_config_text(path);
    check_utf8(path, text);
    check_nesting(path, text);
    std::istringstream stream(text);
    try {
        return toml::parse(stream, path);
    } catch (const std::exception& error) {
        throw settings_error(path, "not a valid TOML document", error.what());
    }
}
