#pragma once
#include "tests/support/local_udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Receives the lights datagrams on 127.0.0.1 on a port of its own, with the
// time each one arrived.
class LightsReceiver {
public:
    struct Datagram {
        std::chrono::steady_clock::time_point arrival;
        std::vector<uint8_t> bytes;
    };

    // Every address of the machine hears broadcasts too, and can listen
    // while the loopback interface is down (and 127.0.0.1 not there): only
    // inside a network namespace of the test's own.
    enum class Address { loopback, every };

    explicit LightsReceiver(Address address = Address::loopback);
    ~LightsReceiver();
    LightsReceiver(const LightsReceiver&) = delete;
    LightsReceiver& operator=(const LightsReceiver&) = delete;

    int port() const { return socket_.port; }
    size_t count() const;
    std::vector<Datagram> received() const;

private:
    void receive_loop();

    LocalUdpSocket socket_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Datagram> received_;
    std::thread thread_;
};
