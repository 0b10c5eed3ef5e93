#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The operating system's IPv4 UDP sockets, behind one small seam so the
// lights code stays portable. Error codes are the socket library's own
// (errno here, WSAGetLastError() on Windows).

using UdpHandle = uintptr_t;
inline constexpr UdpHandle no_udp_socket = ~UdpHandle{0};

// Address and port in host byte order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

inline constexpr uint32_t ipv4_any = 0;
inline constexpr uint32_t ipv4_loopback = 0x7F000001;

// Starts the socket library where the platform has one; returns 0 or its
// error code. udp_library_stop undoes one successful start.
int udp_library_start();
void udp_library_stop();

// Strict dotted-decimal IPv4 text ("192.0.2.10"); host names and shortened
// forms are refused.
bool parse_ipv4(const std::string& text, uint32_t* address);

// A fresh unbound socket, or no_udp_socket with *error set.
UdpHandle udp_open(long* error);

// A socket bound to `local` (port 0 picks a free port), or no_udp_socket.
UdpHandle udp_open_bound(const Ipv4Endpoint& local, long* error);

// The port a bound socket listens on, 0 if it cannot be told.
uint16_t udp_local_port(UdpHandle socket);

// Sends one datagram; false with *error set when the library refuses it.
bool udp_send(UdpHandle socket, const Ipv4Endpoint& to, const uint8_t* data, size_t size,
              int* error);

// Waits up to timeout_ms for one datagram. Returns its full length (which
// may exceed `capacity`: the rest is cut off), 0 when nothing arrived in
// time, or -1 with *error set.
long udp_receive(UdpHandle socket, uint8_t* buffer, size_t capacity, int timeout_ms, int* error);

void udp_close(UdpHandle socket);
