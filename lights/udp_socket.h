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

// A fresh unbound socket for a sender that must never wait: a datagram the
// system cannot take at once fails (would-block) instead of stalling the
// caller. It may send to broadcast addresses (255.255.255.255 or a subnet's),
// which some receivers on a venue's network listen to. No_udp_socket with
// *error set when it cannot be made so.
UdpHandle udp_open_sender(long* error);

// A socket bound to `local` (port 0 picks a free port), or no_udp_socket.
UdpHandle udp_open_bound(const Ipv4Endpoint& local, long* error);

// The port a bound socket listens on, 0 if it cannot be told.
uint16_t udp_local_port(UdpHandle socket);

// Sends one datagram; false with *error set when the library refuses it.
bool udp_send(UdpHandle socket, const Ipv4Endpoint& to, const uint8_t* data, size_t size, int* error);

enum class UdpReceived { datagram, nothing, failed };

// Waits up to timeout_ms for one datagram. On `datagram`, *length is its
// full length: 0 for an empty one, and possibly more than `capacity` (the
// rest is cut off). `nothing` when none arrived in time; `failed` with
// *error set.
UdpReceived udp_receive(UdpHandle socket, uint8_t* buffer, size_t capacity, int timeout_ms, size_t* length, int* error);

void udp_close(UdpHandle socket);

// The library's own words for one of its error codes ("Address already in
// use"), for lines people read.
std::string udp_error_text(long error);
