#pragma once

#include <stdexcept>

// Any problem with a settings file. what() starts with one line naming the
// file and what is wrong; the TOML library's own report, which may span
// several lines, follows it.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
