#pragma once

#include <toml.hpp>

#include <optional>
#include <string>

#include "lights/dmx_patch.h"

// The optional [dmx] table of config.toml, as the README describes it:
//   universe, address, footprint  the 24 lights in a row, in datagram order
//                                 (defaults 1, 1, "rgb")
//   refresh_rate                  DMX frames a second at most, 1..44 (40)
//   daemon_port                   olad's port on this machine (9010)
//   patch                         a file, beside config.toml, of further
//                                 group and light tables
//   [dmx.group.NAME]              a group (front, back, left, right) in a row
//                                 from its own address
//   [dmx.light.ID]                one light (0..23) at its own address
// Nothing when the table is absent. Throws ConfigError naming the file and
// the key for an unknown key, a value of the wrong type or out of range,
// and any problem of the patch (dmx_patch_problem).
std::optional<DmxPatch> read_dmx_settings(const toml::value& document, const std::string& path);
