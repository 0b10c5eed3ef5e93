#include "lights/lights_sender.h"

#include <cstdio>

#include "lights/lights_packet.h"
#include "lights/udp_socket.h"

namespace {

struct LightsSender {
    UdpHandle socket_handle = no_udp_socket;
    Ipv4Endpoint destination;
};

LightsSender sender;

}  // namespace

void open_lights(const std::string& url, int32_t port) {
    if (port <= 0 || sender.socket_handle != no_udp_socket) return;
    // Only a strict dotted-decimal address: the usual lenient conversion
    // answers a host name with 255.255.255.255, the broadcast address.
    uint32_t address = 0;
    if (!parse_ipv4(url, &address)) {
        std::printf("lights: \"%s\" is not a dotted-decimal IPv4 address; the lights stay off\n",
                    url.c_str());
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
    sender.socket_handle = udp_open(&socket_error);
    if (sender.socket_handle == no_udp_socket) {
        std::printf("socket failed with error: %ld\n", socket_error);
        std::fflush(stdout);
        udp_library_stop();
        return;
    }
    sender.destination = {address, static_cast<uint16_t>(static_cast<uint32_t>(port) & 0xFFFFu)};
}

void send_lights(float front, float back, float left, float right) {
    if (sender.socket_handle == no_udp_socket) return;
    uint8_t datagram[lights_layout::datagram_size];
    build_lights_datagram(front, back, left, right, datagram);
    int error = 0;
    if (udp_send(sender.socket_handle, sender.destination, datagram, sizeof datagram, &error))
        return;
    std::printf("sendto failed with error: %d\n", error);
    std::fflush(stdout);
    close_lights();
}

void close_lights() {
    if (sender.socket_handle == no_udp_socket) return;
    udp_close(sender.socket_handle);
    udp_library_stop();
    sender.socket_handle = no_udp_socket;
}
