#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Asks the lighting daemon (olad) on 127.0.0.1 at `port` once for the
// universes it has, waiting `within` at most for its answer (no daemon is
// ever started). Empty when it answered, with the universes in `universes`
// ascending; else what went wrong, to follow the daemon's name ("does not
// answer").
std::string ask_daemon_universes(uint16_t port, std::chrono::seconds within, std::vector<uint32_t>* universes);
