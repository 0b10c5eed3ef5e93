#pragma once
#include "lights/dmx_patch.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// OLA's client library reaches the daemon on its default port only.
inline constexpr uint16_t lighting_daemon_port = 9010;

using DmxChannels = std::array<uint8_t, dmx_channels_per_universe>;

// A client of the lighting daemon (olad) on 127.0.0.1, standing in for the
// rig: it patches the daemon's Dummy device, and receives every frame that
// reaches the universes it listens to. It never starts a daemon itself.
class LightingDaemonClient {
public:
    LightingDaemonClient(); // connects at once; connected() says whether it did
    ~LightingDaemonClient();
    LightingDaemonClient(const LightingDaemonClient&) = delete;
    LightingDaemonClient& operator=(const LightingDaemonClient&) = delete;

    bool connected() const;

    // Each waits for the daemon's answer `timeout` at most, and returns the
    // failure in one line, or nothing.
    // The daemon has loaded its Dummy device (its plugins are up).
    std::optional<std::string> expect_dummy_device(std::chrono::milliseconds timeout);
    // The Dummy device's output port carries `universe`, as a rig's interface would.
    std::optional<std::string> patch_dummy_device_to(uint32_t universe, std::chrono::milliseconds timeout);
    // Registers for the universes, then receives on a thread of its own
    // until the client goes or the daemon closes the connection.
    std::optional<std::string> listen_to(const std::vector<uint32_t>& universes, std::chrono::milliseconds timeout);

    // Frames received for a universe so far, and the newest one's channels
    // (all zero before the first; a short frame's missing channels too).
    size_t frames(uint32_t universe) const;
    DmxChannels newest(uint32_t universe) const;
    // The daemon closed the connection (it ended).
    bool closed() const;

private:
    struct Session;
    std::unique_ptr<Session> session_;
};
