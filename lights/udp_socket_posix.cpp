/*
 * Implements the UDP functions on POSIX sockets, with a file descriptor carried inside the
 * UdpHandle. The two special openers build on udp_open and close the socket again if a later step
 * fails, so a caller gets either a fully prepared socket or no_udp_socket. Endpoints are in host
 * byte order outside and are converted on the way to and from the system calls.
 */
#include "lights/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

sockaddr_in to_sockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

int as_fd(UdpHandle socket)
{
    return static_cast<int>(socket);
}

} // namespace

int udp_library_start()
{
    // There is nothing to start here, so callers can follow the same start and stop steps on every
    // platform.
    return 0;
}

void udp_library_stop() {}

bool parse_ipv4(const std::string& text, uint32_t* address)
{
    in_addr parsed{};
    // inet_pton returns 1 only for a full dotted-decimal address; otherwise *address is left as it
    // was.
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

UdpHandle udp_open(long* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        *error = errno;
        return no_udp_socket;
    }
    return static_cast<UdpHandle>(fd);
}

UdpHandle udp_open_sender(long* error)
{
    const UdpHandle socket = udp_open(error);
    if (socket == no_udp_socket)
        return socket;
    const int fd = as_fd(socket);
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = ::fcntl(fd, F_GETFL);
    const int broadcast = 1;
    // The chain stops at the first call that fails, so errno belongs to that call. It is saved
    // before udp_close, which could overwrite it.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) != 0) {
        *error = errno;
        udp_close(socket);
        return no_udp_socket;
    }
    return socket;
}

UdpHandle udp_open_bound(const Ipv4Endpoint& local, long* error)
{
    const UdpHandle socket = udp_open(error);
    if (socket == no_udp_socket)
        return socket;
    const sockaddr_in address = to_sockaddr(local);
    if (::bind(as_fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = errno;
        udp_close(socket);
        return no_udp_socket;
    }
    return socket;
}

uint16_t udp_local_port(UdpHandle socket)
{
    sockaddr_in address{};
    // Passed in as the room available; getsockname overwrites it with the size of the address.
    socklen_t length = sizeof address;
    if (::getsockname(as_fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool udp_send(UdpHandle socket, const Ipv4Endpoint& to, const uint8_t* data, size_t size, int* error)
{
    const sockaddr_in address = to_sockaddr(to);
    const ssize_t sent =
        ::sendto(as_fd(socket), data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A datagram goes out whole or not at all, so there is no partial send to handle.
    if (sent < 0) {
        *error = errno;
        return false;
    }
    return true;
}

UdpReceived udp_receive(UdpHandle socket, uint8_t* buffer, size_t capacity, int timeout_ms, size_t* length, int* error)
{
    // The wait happens in poll, so the recv below is reached only once poll has reported
    // something. A timeout of 0 only looks, and a negative one waits without limit.
    pollfd waiting{as_fd(socket), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeout_ms);
    if (ready == 0)
        return UdpReceived::nothing;
    // A signal that interrupts the wait also ends up here, with EINTR.
    if (ready < 0) {
        *error = errno;
        return UdpReceived::failed;
    }
    // MSG_TRUNC makes recv report the datagram's real length.
    const ssize_t received = ::recv(as_fd(socket), buffer, capacity, MSG_TRUNC);
    if (received < 0) {
        *error = errno;
        return UdpReceived::failed;
    }
    *length = static_cast<size_t>(received);
    return UdpReceived::datagram;
}

void udp_close(UdpHandle socket)
{
    ::close(as_fd(socket));
}

std::string udp_error_text(long error)
{
    return std::strerror(static_cast<int>(error));
}
