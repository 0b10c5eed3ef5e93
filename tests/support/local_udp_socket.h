#pragma once
#include "lights/udp_socket.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// A UDP socket bound to a free port, on 127.0.0.1 unless told otherwise,
// standing in for the lighting server; closed with the object. Throws when
// it cannot be bound.
class LocalUdpSocket {
public:
    explicit LocalUdpSocket(uint32_t address = ipv4_loopback);
    ~LocalUdpSocket();
    LocalUdpSocket(const LocalUdpSocket&) = delete;
    LocalUdpSocket& operator=(const LocalUdpSocket&) = delete;

    // The full length of the next datagram within `timeout_ms` (its first
    // bytes in `buffer`), nothing if none came.
    std::optional<size_t> receive(int timeout_ms);

    UdpHandle handle = no_udp_socket;
    uint16_t port = 0;
    uint8_t buffer[2048] = {};
};
