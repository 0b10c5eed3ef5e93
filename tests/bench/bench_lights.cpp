#include <benchmark/benchmark.h>

#include "lights/lights_packet.h"
#include "lights/lights_sender.h"
#include "tests/support/local_udp_socket.h"

namespace {

// One frame's datagram: the four group values change every frame and cover
// both colour branches.
void build_lights_datagram_per_frame(benchmark::State& state)
{
    uint8_t datagram[lights_layout::datagram_size];
    float value = 0.0f;
    for (auto _ : state) {
        build_lights_datagram(value, value + 1.0f, value + 2.0f, 3.0f - value, datagram);
        benchmark::DoNotOptimize(datagram);
        benchmark::ClobberMemory();
        value = value < 1.0f ? value + 0.001f : 0.0f;
    }
}
BENCHMARK(build_lights_datagram_per_frame);

// The whole per-frame lights call, datagram and sendto, towards a socket on
// 127.0.0.1 that never reads (the kernel drops what does not fit).
void send_lights_to_local_receiver(benchmark::State& state)
{
    const LocalUdpSocket receiver;
    open_lights("127.0.0.1", receiver.port);
    for (auto _ : state)
        send_lights(0.5f, 2.5f, 1.0f, 3.0f);
    close_lights();
}
BENCHMARK(send_lights_to_local_receiver);

} // namespace
