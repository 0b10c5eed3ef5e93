// lights-monitor: the crew's rig check and the receiver of end-to-end tests.
// Listens for lights datagrams and prints the four group colours.
#include <iostream>

#include "tools/lights-monitor/lights_monitor.h"
#include "tools/tool-support/tool_main.h"

namespace {

// Returns 2 when listening could not begin, for wrong arguments as well as for socket trouble, and
// otherwise the monitor's own 0 or 1.
int run(int argc, char** argv)
{
    MonitorOptions options;
    const std::string problem = parse_monitor_arguments(std::vector<std::string>(argv + 1, argv + argc), &options);
    if (!problem.empty()) {
        std::cerr << "lights-monitor: " << problem << "\n" << monitor_usage << std::endl;
        return 2;
    }
    // Has to come before the first socket is opened; its counterpart runs after the socket is
    // closed.
    const int start_error = udp_library_start();
    if (start_error != 0) {
        std::cerr << "lights-monitor: the socket library failed to start: " << udp_error_text(start_error) << std::endl;
        return 2;
    }
    long error = 0;
    // The cast loses nothing, since the argument parser lets through only 0 to 65535.
    const UdpHandle socket = udp_open_bound({ipv4_any, static_cast<uint16_t>(options.port)}, &error);
    if (socket == no_udp_socket) {
        std::cerr << "lights-monitor: cannot listen on UDP port " << options.port << ": " << udp_error_text(error)
                  << std::endl;
        return 2;
    }
    // Asks the socket for its port, because with port 0 the system picks one. Printed before
    // receiving starts, so that a waiting program knows where to send.
    std::cout << "listening on UDP port " << udp_local_port(socket) << std::endl;
    const int status = run_monitor(socket, options, std::cout);
    udp_close(socket);
    udp_library_stop();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("lights-monitor", run, argc, argv);
}
