#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/config_error.h"
#include "lights/dmx_patch.h"

// The site settings read from "config.toml" at start-up.
struct Config {
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    std::string url;
    int32_t port = 0;
    std::optional<DmxPatch> dmx; // only when the file has a [dmx] table
};

// Reads window.width, window.height, window.fullscreen, lights.url and
// lights.port, in that order; all five are required. Throws ConfigError on a
// missing, unreadable or non-regular file or one larger than 1 MB, a file
// that is not UTF-8, bad TOML, a missing table or key, a value of the wrong
// type, a window width or height outside 1 to 2^31 - 1, or a port above
// 65535 or below -2^31. The optional [dmx] table is read as
// read_dmx_settings says.
Config read_config(const std::string& path);
