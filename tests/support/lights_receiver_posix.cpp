/*
 * A background thread moves datagrams from the socket into a list under a mutex, and the test
 * reads counts or copies of that list.
 */
#include "tests/support/lights_receiver.h"

#include <sys/socket.h>

#include <algorithm>

LightsReceiver::LightsReceiver(Address listening) : socket_(listening == Address::every ? ipv4_any : ipv4_loopback)
{
    // Room for a few seconds of datagrams should the test thread lag.
    const int bufferBytes = 4 * 1024 * 1024;
    setsockopt(static_cast<int>(socket_.handle), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    thread_ = std::thread([this] { receive_loop(); });
}

LightsReceiver::~LightsReceiver()
{
    // The loop sees this after its current receive, which waits 20 ms at most, so the join is
    // short.
    stopping_ = true;
    thread_.join();
}

void LightsReceiver::receive_loop()
{
    while (!stopping_) {
        const std::optional<size_t> length = socket_.receive(20);
        if (!length) {
            continue;
        }
        // Taken before the lock, so that a test thread holding the mutex does not make the arrival
        // look later.
        const auto arrival = std::chrono::steady_clock::now();
        // The length may exceed the buffer: of a 3000-byte datagram only the first 2048 bytes are
        // kept.
        const size_t kept = std::min(*length, sizeof socket_.buffer);
        std::lock_guard lock(mutex_);
        received_.push_back({arrival, std::vector<uint8_t>(socket_.buffer, socket_.buffer + kept)});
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
