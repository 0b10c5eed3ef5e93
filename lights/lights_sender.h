#pragma once

#include <cstdint>
#include <string>

#include "lights/lights_layout.h"
#include "lights/send_failures.h"
#include "lights/udp_socket.h"

// The process-wide stage-lights output: one UDP socket and one destination.
// A show must not go dark because the network was away for a moment (a
// switch rebooting, a cable swapped): a failed send drops that one datagram
// and the next frame tries again, so the lights come back with the network.

// Opens the socket towards `url` (a dotted-decimal IPv4 address, a
// broadcast address included) and the low 16 bits of `port`. A port of 0 or
// less opens nothing. A url that is not such an address, or a socket that
// cannot be made, prints one line on standard output and leaves the lights
// off for the run.
void open_lights(const std::string& url, int32_t port);

// Sends one datagram with the four group values when the lights are on
// (see send_datagram for a failed send).
void send_lights(float front, float back, float left, float right);

// Closes the socket, if any, so the lights are off again.
void close_lights();

// One socket towards one destination, with what has been said of its
// sends. The process-wide output is one of these.
struct LightsOutput {
    UdpHandle socket_handle = no_udp_socket;
    Ipv4Endpoint destination;
    SendFailures failures;
};

// Sends one datagram without ever waiting: a send the system refuses, or
// cannot take at once, drops this datagram only. The first failure of each
// kind in the run is said in one line on standard output,
// "sendto failed with error: N (words); the lights keep trying", and the
// first datagram sent after failures that were said in another,
// "lights: sending again after N failed datagrams". Nothing is allocated
// but to word such a line.
void send_datagram(LightsOutput& output, const uint8_t (&datagram)[lights_layout::datagram_size]);
