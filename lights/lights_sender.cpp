/*
 * Keeps one process-wide UDP output and sends a lights datagram through it on request. The socket
 * handle doubles as the on/off switch: open_lights sets it, send_lights does nothing without it,
 * and close_lights clears it. send_datagram works on whichever output it is given and lets the
 * failure record decide when a line is printed.
 */
#include "lights/lights_sender.h"

#include <cstdio>

#include "lights/lights_packet.h"

namespace {

LightsOutput sender;

void say_failure(int error)
{
    std::printf("sendto failed with error: %d (%s); the lights keep trying\n", error, udp_error_text(error).c_str());
    std::fflush(stdout);
}

void say_sending_again(long failed)
{
    std::printf("lights: sending again after %ld failed datagram%s\n", failed, failed == 1 ? "" : "s");
    std::fflush(stdout);
}

} // namespace

void open_lights(const std::string& url, int32_t port)
{
    // An output that is already open keeps its socket and destination; close_lights has to run
    // before another can be set.
    if (port <= 0 || sender.socket_handle != no_udp_socket)
        return;
    // Only a strict dotted-decimal address: the usual lenient conversion
    // answers a host name with 255.255.255.255, the broadcast address.
    uint32_t address = 0;
    if (!parse_ipv4(url, &address)) {
        std::printf("lights: \"%s\" is not a dotted-decimal IPv4 address; the lights stay off\n", url.c_str());
        std::fflush(stdout);
        return;
    }
    const int start_error = udp_library_start();
    if (start_error != 0) {
        std::printf("WSAStartup failed with error: %d\n", start_error);
        std::fflush(stdout);
        return;
    }
    long socket_error = 0;
    sender.socket_handle = udp_open_sender(&socket_error);
    if (sender.socket_handle == no_udp_socket) {
        std::printf("socket failed with error: %ld\n", socket_error);
        std::fflush(stdout);
        // Undoes the start above. close_lights would not do it, since it returns early when there
        // is no socket.
        udp_library_stop();
        return;
    }
    // Ports above 65535 wrap: 70000 becomes 4464.
    sender.destination = {address, static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFFu)};
}

void send_lights(float front, float back, float left, float right)
{
    if (sender.socket_handle == no_udp_socket)
        return;
    uint8_t datagram[lights_layout::datagram_size];
    build_lights_datagram(front, back, left, right, datagram);
    send_datagram(sender, datagram);
}

void close_lights()
{
    if (sender.socket_handle == no_udp_socket)
        return;
    udp_close(sender.socket_handle);
    udp_library_stop();
    // Resets the failure record along with the handle, so a reopened output reports each kind of
    // error afresh.
    sender = {};
}

void send_datagram(LightsOutput& output, const uint8_t (&datagram)[lights_layout::datagram_size])
{
    int error = 0;
    if (udp_send(output.socket_handle, output.destination, datagram, sizeof datagram, &error)) {
        // note_sent has to run after every successful send, as it also ends the current row of
        // failures.
        if (const long failed = note_sent(output.failures); failed > 0)
            say_sending_again(failed);
        return;
    }
    if (note_failed_send(output.failures, error))
        say_failure(error);
}
