#pragma once

#include <toml.hpp>

#include <string>

#include "app/settings/config_error.h"

// "path: problem", then the library's text on lines of its own when there is one.
ConfigError settings_error(const std::string& path, const std::string& problem, const std::string& library_text = {});

// Reads and parses a settings file, refusing a missing or non-regular file,
// one larger than 1 MB, one that is not UTF-8, nesting deeper than any
// settings file needs, and bad TOML.
toml::value read_settings_document(const std::string& path);
