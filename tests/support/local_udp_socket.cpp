/*
 * Wraps the UDP functions in an object that owns its handle from construction to destruction.
 */
#include "tests/support/local_udp_socket.h"

#include <stdexcept>
#include <string>

LocalUdpSocket::LocalUdpSocket(uint32_t address)
{
    long error = 0;
    handle = udp_open_bound({address, 0}, &error);
    if (handle == no_udp_socket)
        throw std::runtime_error("cannot bind a UDP socket: " + udp_error_text(error));
    // Binding to port 0 lets the system choose a free port, so the real number has to be read
    // back.
    port = udp_local_port(handle);
}

LocalUdpSocket::~LocalUdpSocket()
{
    udp_close(handle);
}

std::optional<size_t> LocalUdpSocket::receive(int timeout_ms)
{
    int error = 0;
    size_t length = 0;
    if (udp_receive(handle, buffer, sizeof buffer, timeout_ms, &length, &error) != UdpReceived::datagram)
        return std::nullopt;
    return length;
}
