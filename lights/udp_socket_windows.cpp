#include "lights/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

sockaddr_in to_sockaddr(const Ipv4Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

SOCKET as_socket(UdpHandle socket) { return static_cast<SOCKET>(socket); }

}  // namespace

int udp_library_start() {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void udp_library_stop() { WSACleanup(); }

bool parse_ipv4(const std::string& text, uint32_t* address) {
    IN_ADDR parsed{};
    if (InetPtonA(AF_INET, text.c_str(), &parsed) != 1) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

UdpHandle udp_open(long* error) {
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return no_udp_socket;
    }
    return static_cast<UdpHandle>(socket);
}

UdpHandle udp_open_bound(const Ipv4Endpoint& local, long* error) {
    const UdpHandle socket = udp_open(error);
    if (socket == no_udp_socket) return socket;
    const sockaddr_in address = to_sockaddr(local);
    if (::bind(as_socket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
        SOCKET_ERROR) {
        *error = WSAGetLastError();
        udp_close(socket);
        return no_udp_socket;
    }
    return socket;
}

uint16_t udp_local_port(UdpHandle socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(as_socket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool udp_send(UdpHandle socket, const Ipv4Endpoint& to, const uint8_t* data, size_t size,
              int* error) {
    const sockaddr_in address = to_sockaddr(to);
    const int sent = ::sendto(as_socket(socket), reinterpret_cast<const char*>(data),
                              static_cast<int>(size), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return false;
    }
    return true;
}

long udp_receive(UdpHandle socket, uint8_t* buffer, size_t capacity, int timeout_ms, int* error) {
    WSAPOLLFD waiting{as_socket(socket), POLLRDNORM, 0};
    const int ready = WSAPoll(&waiting, 1, timeout_ms);
    if (ready == 0) return 0;
    if (ready == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return -1;
    }
    const int received = ::recv(as_socket(socket), reinterpret_cast<char*>(buffer),
                                static_cast<int>(capacity), 0);
    if (received == SOCKET_ERROR) {
        // Winsock reports a datagram longer than the buffer as WSAEMSGSIZE.
        if (WSAGetLastError() == WSAEMSGSIZE) return static_cast<long>(capacity) + 1;
        *error = WSAGetLastError();
        return -1;
    }
    return received;
}

void udp_close(UdpHandle socket) { ::closesocket(as_socket(socket)); }
