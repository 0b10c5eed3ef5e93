/*
 * Implements the UDP functions on Winsock. udp_library_start has to succeed before any socket is
 * opened, and udp_library_stop balances it once the sockets are closed. Failures are reported
 * through WSAGetLastError, which each function reads straight after the failing call, before any
 * cleanup can change it. The special openers start from udp_open and give back no_udp_socket if a
 * later step fails.
 */
#include "lights/udp_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

namespace {

sockaddr_in to_sockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address);
    return address;
}

SOCKET as_socket(UdpHandle socket)
{
    return static_cast<SOCKET>(socket);
}

} // namespace

int udp_library_start()
{
    WSADATA data{};
    // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on before the
    // library has started. The version asked for is Winsock 2.2.
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void udp_library_stop()
{
    // Winsock counts successful starts, so each needs exactly one cleanup, and the last one shuts
    // the library down for the process.
    WSACleanup();
}

bool parse_ipv4(const std::string& text, uint32_t* address)
{
    IN_ADDR parsed{};
    // InetPtonA returns 1 only for a full dotted-decimal address; otherwise *address is left as it
    // was.
    if (InetPtonA(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

UdpHandle udp_open(long* error)
{
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return no_udp_socket;
    }
    return static_cast<UdpHandle>(socket);
}

UdpHandle udp_open_sender(long* error)
{
    const UdpHandle socket = udp_open(error);
    if (socket == no_udp_socket)
        return socket;
    // Any nonzero value turns non-blocking mode on. ioctlsocket takes a pointer to non-const, so
    // this cannot be const like the flag below.
    u_long non_blocking = 1;
    const BOOL broadcast = TRUE;
    // The second call is skipped if the first fails, so the error code read below belongs to the
    // call that failed.
    if (::ioctlsocket(as_socket(socket), FIONBIO, &non_blocking) == SOCKET_ERROR ||
        ::setsockopt(as_socket(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&broadcast),
                     sizeof broadcast) == SOCKET_ERROR) {
        *error = WSAGetLastError();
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
    if (::bind(as_socket(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        *error = WSAGetLastError();
        udp_close(socket);
        return no_udp_socket;
    }
    return socket;
}

uint16_t udp_local_port(UdpHandle socket)
{
    sockaddr_in address{};
    // Passed in as the room available; getsockname overwrites it with the size of the address.
    int length = sizeof address;
    if (::getsockname(as_socket(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool udp_send(UdpHandle socket, const Ipv4Endpoint& to, const uint8_t* data, size_t size, int* error)
{
    const sockaddr_in address = to_sockaddr(to);
    // Winsock takes char data and an int length, hence the two casts.
    const int sent = ::sendto(as_socket(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                              reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return false;
    }
    return true;
}

UdpReceived udp_receive(UdpHandle socket, uint8_t* buffer, size_t capacity, int timeout_ms, size_t* length, int* error)
{
    // WSAPoll does the waiting, so recv is called only once it has reported something on the
    // socket.
    WSAPOLLFD waiting{as_socket(socket), POLLRDNORM, 0};
    const int ready = WSAPoll(&waiting, 1, timeout_ms);
    if (ready == 0)
        return UdpReceived::nothing;
    if (ready == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return UdpReceived::failed;
    }
    const int received = ::recv(as_socket(socket), reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
    // On WSAEMSGSIZE the buffer holds the first `capacity` bytes and the rest is gone. The length
    // is then set to capacity + 1, which marks the datagram as too long without giving its size:
    // 300 bytes read into a buffer of 152 give 153.
    if (received == SOCKET_ERROR) {
        // Winsock reports a datagram longer than the buffer as WSAEMSGSIZE.
        if (WSAGetLastError() != WSAEMSGSIZE) {
            *error = WSAGetLastError();
            return UdpReceived::failed;
        }
        *length = capacity + 1;
        return UdpReceived::datagram;
    }
    *length = static_cast<size_t>(received);
    return UdpReceived::datagram;
}

void udp_close(UdpHandle socket)
{
    ::closesocket(as_socket(socket));
}

std::string udp_error_text(long error)
{
    char text[256] = {};
    // No arguments are passed for placeholders in the message, so FORMAT_MESSAGE_IGNORE_INSERTS
    // keeps the system from looking for them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    // Zero means no text could be fetched, for instance for a code the system does not know, so
    // the number itself is given.
    if (length == 0)
        return "error " + std::to_string(error);
    // The returned length leaves out the terminating zero, so the string holds the message
    // characters only.
    std::string words(text, length);
    // The system's messages end with a full stop and a line break.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}
