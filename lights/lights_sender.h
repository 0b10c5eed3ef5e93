#pragma once

#include <cstdint>
#include <string>

// The process-wide stage-lights output: one UDP socket and one destination.

// Opens the socket towards `url` (a dotted-decimal IPv4 address) and the low
// 16 bits of `port`. A port of 0 or less opens nothing. A url that is not
// such an address, or a socket that cannot be made, prints one line on
// standard output and leaves the lights off for the run.
void open_lights(const std::string& url, int32_t port);

// Sends one datagram with the four group values when the lights are on. The
// first failed send prints one line and switches the lights off for good.
void send_lights(float front, float back, float left, float right);

// Closes the socket, if any, so the lights are off again.
void close_lights();
