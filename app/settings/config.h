#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The site settings read from "config.toml" at start-up.
struct Config {
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    std::string url;
    int32_t port = 0;
};

// Any problem with the configuration file. what() starts with one line
// naming the file and what is wrong; the TOML library's own report, which
// may span several lines, follows it.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads window.width, window.height, window.fullscreen, lights.url and
// lights.port, in that order; all five are required. Throws ConfigError on a
// missing, unreadable or non-regular file or one larger than 1 MB, a file
// that is not UTF-8, bad TOML, a missing table or key, a value of the wrong
// type, a window width or height outside 1 to 2^31 - 1, or a port above
// 65535 or below -2^31.
Config read_config(const std::string& path);
