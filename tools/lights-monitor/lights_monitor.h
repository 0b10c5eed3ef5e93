#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lights/udp_socket.h"

struct MonitorOptions {
    int port = -1;                // 0: any free port (the one taken is printed); -1: not given yet
    long count = 0;               // stop after this many datagrams; 0: never
    bool summary = false;         // one line per second instead of one per datagram
    double timeout_seconds = 0.0; // give up after this long; 0: never
};

inline constexpr const char* monitor_usage =
    "usage: lights-monitor <port> [--count N] [--summary] [--timeout SECONDS]\n"
    "  <port>  the UDP port to listen on, 1 to 65535, or 0 for any free port (printed)";

// Reads the command line (without the program name). Returns an empty text
// on success, otherwise one line saying what is wrong with it.
std::string parse_monitor_arguments(const std::vector<std::string>& arguments, MonitorOptions* options);

// Receives datagrams on `socket` and reports each on `out`, one line per
// datagram ("front R G B back R G B left R G B right R G B", or
// "bad datagram: ..." for any other, an empty one included), or with
// --summary one line per second and one at the end. Returns the exit
// status: 0 when every datagram was sound and the count (if any) was
// reached, 1 otherwise.
int run_monitor(UdpHandle socket, const MonitorOptions& options, std::ostream& out);
