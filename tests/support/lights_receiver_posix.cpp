#include "tests/support/lights_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LightsReceiver::LightsReceiver(Address listening)
{
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // Room for a few seconds of datagrams should the test thread lag.
    const int bufferBytes = 4 * 1024 * 1024;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(listening == Address::every ? INADDR_ANY : INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { receive_loop(); });
    }
}

LightsReceiver::~LightsReceiver()
{
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ >= 0) {
        close(socket_);
    }
}

void LightsReceiver::receive_loop()
{
    uint8_t buffer[2048];
    while (!stopping_) {
        pollfd waiting{socket_, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const ssize_t size = recv(socket_, buffer, sizeof buffer, 0);
        if (size < 0) {
            continue;
        }
        const auto arrival = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        received_.push_back({arrival, std::vector<uint8_t>(buffer, buffer + size)});
    }
}

size_t LightsReceiver::count() const
{
    std::lock_guard lock(mutex_);
    return received_.size();
}

std::vector<LightsReceiver::Datagram> LightsReceiver::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}
