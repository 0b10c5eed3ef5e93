// How far what is heard is from what is sent, on a real sound server.
//   zarmun-av-sync-bench lay-out FOLDER PORT
//     writes a production whose music clicks at 0.5 s and every 2 s after,
//     and whose front and back light tracks spell the music position out
//     (a triangle of period 2 s and a square telling its rising half).
//   zarmun-av-sync-bench measure PORT < raw audio
//     reads what the sound server played (parec --raw, s16le stereo 44.1
//     kHz) from standard input and the lights datagrams on 127.0.0.1:PORT,
//     stamping both on arrival, until standard input ends; then prints the
//     offsets. scripts/bench_av_sync.sh runs it.
#include "lights/lights_layout.h"
#include "sync/track_names.h"
#include "tests/e2e/fixture_production.h"
#include "tools/mp3-encoder/mp3_encoder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rate = 44100;
constexpr double music_seconds = 125.0;
constexpr double first_click = 0.5;
constexpr double click_period = 2.0;
constexpr int click_frames = 132; // 3 ms
constexpr int click_threshold = 8000;
// The triangle's top value gives red 255 in the lights rule (200 x value).
constexpr float triangle_top = 1.275f;

double seconds_at(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::vector<int16_t> click_music()
{
    std::vector<int16_t> samples(static_cast<size_t>(music_seconds * rate) * 2, 0);
    for (double at = first_click; at < music_seconds - 1.0; at += click_period) {
        const auto start = static_cast<size_t>(std::lround(at * rate));
        for (int i = 0; i < click_frames; ++i) {
            const int16_t value = (i / 22) % 2 == 0 ? 24000 : -24000;
            samples[(start + i) * 2] = samples[(start + i) * 2 + 1] = value;
        }
    }
    return samples;
}

int lay_out(const fs::path& folder, int port)
{
    FixtureOptions options;
    options.width = 320;
    options.height = 180;
    options.lightsPort = port;
    options.musicSeconds = music_seconds;
    FixtureTrack triangle{track_names::LightFront, {}};
    FixtureTrack square{track_names::LightBack, {}};
    for (int32_t row = 0; row <= 1300; row += 20) {
        triangle.keys.push_back({row, 0.0f, static_cast<int32_t>(KeyInterpolation::linear)});
        triangle.keys.push_back({row + 10, triangle_top, static_cast<int32_t>(KeyInterpolation::linear)});
        square.keys.push_back({row, 0.0f, static_cast<int32_t>(KeyInterpolation::step)});
        square.keys.push_back({row + 10, 1.0f, static_cast<int32_t>(KeyInterpolation::step)});
    }
    options.tracks = {triangle, square};
    fs::create_directories(folder);
    write_production_files(folder, options);
    std::string error;
    if (!encode_mp3((folder / "assets_export" / "space_noise.mp3").string(), click_music(), rate, 2, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::FILE* config = std::fopen((folder / "config.toml").c_str(), "w");
    std::fputs(config_text(options).c_str(), config);
    std::fclose(config);
    return 0;
}

struct AudioChunk {
    double arrival = 0.0;
    size_t firstFrame = 0;
};

struct Datagram {
    double arrival = 0.0;
    uint8_t frontRed = 0;
    uint8_t backRed = 0;
};

int open_receiver(int port)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (receiver < 0 || bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return receiver;
}

void receive_datagrams(int receiver, const std::atomic<bool>& stopping, std::vector<Datagram>& datagrams)
{
    using namespace lights_layout;
    uint8_t buffer[2048];
    while (!stopping) {
        pollfd waiting{receiver, POLLIN, 0};
        if (poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const ssize_t size = recv(receiver, buffer, sizeof buffer, 0);
        const double arrival = seconds_at(Clock::now());
        if (size == static_cast<ssize_t>(datagram_size)) {
            datagrams.push_back({arrival, buffer[entry_offset(group_first_entry[front]) + red_in_entry],
                                 buffer[entry_offset(group_first_entry[back]) + red_in_entry]});
        }
    }
}

// The left channel of everything read, with each read's arrival.
void read_audio(std::vector<int16_t>& left, std::vector<AudioChunk>& chunks)
{
    std::vector<int16_t> buffer(2 * 1024);
    size_t pending = 0; // bytes of an incomplete frame kept at the front
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, reinterpret_cast<char*>(buffer.data()) + pending,
                                 buffer.size() * sizeof(int16_t) - pending);
        if (got <= 0) {
            return;
        }
        const double arrival = seconds_at(Clock::now());
        const size_t bytes = pending + static_cast<size_t>(got);
        const size_t frames = bytes / 4;
        chunks.push_back({arrival, left.size()});
        for (size_t i = 0; i < frames; ++i) {
            left.push_back(buffer[i * 2]);
        }
        pending = bytes - frames * 4;
        std::memmove(buffer.data(), reinterpret_cast<char*>(buffer.data()) + frames * 4, pending);
    }
}

// Recording index of each click's onset.
std::vector<size_t> find_clicks(const std::vector<int16_t>& left)
{
    std::vector<size_t> clicks;
    const size_t quiet = rate / 2;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::abs(left[i]) > click_threshold && (clicks.empty() || i - clicks.back() > quiet)) {
            clicks.push_back(i);
        }
    }
    return clicks;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The recording's start on the steady clock: the moment its frame 0 was
// played. A read can only come after what it holds was played, so each read
// bounds it from above; the sink renders a little ahead, which is why the
// distribution is printed too.
double recording_start(const std::vector<AudioChunk>& chunks)
{
    std::vector<double> starts;
    for (const AudioChunk& chunk : chunks) {
        starts.push_back(chunk.arrival - static_cast<double>(chunk.firstFrame) / rate);
    }
    const double low = percentile(starts, 0.0);
    std::printf("recording start from %zu reads (ms after the earliest): 10%% %.1f, 50%% %.1f, 90%% %.1f\n",
                starts.size(), (percentile(starts, 0.1) - low) * 1e3, (percentile(starts, 0.5) - low) * 1e3,
                (percentile(starts, 0.9) - low) * 1e3);
    return low;
}

// Music positions spelt by the datagrams, unwrapped, with their arrivals.
std::vector<std::pair<double, double>> datagram_positions(const std::vector<Datagram>& datagrams)
{
    std::vector<std::pair<double, double>> positions;
    double periods = 0.0;
    double last = 0.0;
    for (const Datagram& d : datagrams) {
        const double phase = (d.frontRed + 0.5) / 255.0;
        const double inPeriod = d.backRed == 0 ? phase : 2.0 - phase;
        if (inPeriod + 1.0 < last) {
            periods += click_period;
        }
        last = inPeriod;
        positions.push_back({periods + inPeriod, d.arrival});
    }
    return positions;
}

// Mean offset over each stretch of `seconds` of music.
std::vector<double> stretch_means(const std::vector<std::pair<double, double>>& offsets, double seconds)
{
    std::vector<double> sums;
    std::vector<int> counts;
    for (const auto& [position, offset] : offsets) {
        const auto stretch = static_cast<size_t>(position / seconds);
        sums.resize(std::max(sums.size(), stretch + 1), 0.0);
        counts.resize(sums.size(), 0);
        sums[stretch] += offset;
        ++counts[stretch];
    }
    std::vector<double> means;
    for (size_t i = 0; i < sums.size(); ++i) {
        means.push_back(counts[i] > 0 ? sums[i] / counts[i] : 0.0);
    }
    return means;
}

int measure(int port)
{
    const int receiver = open_receiver(port);
    if (receiver < 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::fprintf(stderr, "listening\n");
    std::atomic<bool> stopping{false};
    std::vector<Datagram> datagrams;
    std::thread receiving([&] { receive_datagrams(receiver, stopping, datagrams); });
    std::vector<int16_t> left;
    std::vector<AudioChunk> chunks;
    read_audio(left, chunks);
    stopping = true;
    receiving.join();
    close(receiver);

    const std::vector<size_t> clicks = find_clicks(left);
    if (chunks.empty() || clicks.size() < 2 || datagrams.empty()) {
        std::printf("nothing to measure: %zu reads, %zu clicks, %zu datagrams\n", chunks.size(), clicks.size(),
                    datagrams.size());
        return 1;
    }
    const double start = recording_start(chunks);
    // Sound against the music: each click where the first one puts it.
    double slip = 0.0;
    for (size_t k = 0; k < clicks.size(); ++k) {
        const double expected = static_cast<double>(clicks[0]) + k * click_period * rate;
        slip = std::max(slip, std::abs(static_cast<double>(clicks[k]) - expected) / rate);
    }
    std::printf("%zu clicks heard over %.1f s; largest slip of a click from its place: %.1f ms\n", clicks.size(),
                static_cast<double>(clicks.back() - clicks[0]) / rate, slip * 1e3);

    // Each datagram against the time its music position was heard, by the
    // click before that position.
    std::vector<std::pair<double, double>> offsets;
    std::vector<double> values;
    for (const auto& [position, arrival] : datagram_positions(datagrams)) {
        const auto k = static_cast<size_t>(std::floor((position - first_click) / click_period));
        if (position < first_click || k >= clicks.size()) {
            continue;
        }
        const double heardFrame = static_cast<double>(clicks[k]) + (position - first_click - k * click_period) * rate;
        const double offset = arrival - (start + heardFrame / rate);
        offsets.push_back({position, offset});
        values.push_back(offset);
    }
    double mean = 0.0;
    for (const double value : values) {
        mean += value / static_cast<double>(values.size());
    }
    std::printf("%zu datagrams; lights sent minus sound heard (ms, + = lights later): mean %.1f, 5%% %.1f, "
                "median %.1f, 95%% %.1f\n",
                values.size(), mean * 1e3, percentile(values, 0.05) * 1e3, percentile(values, 0.5) * 1e3,
                percentile(values, 0.95) * 1e3);
    // A drift shows as a change from stretch to stretch.
    const std::vector<double> means = stretch_means(offsets, 10.0);
    std::printf("mean per 10 s of music (ms):");
    for (const double m : means) {
        std::printf(" %.1f", m * 1e3);
    }
    const auto [low, high] = std::minmax_element(means.begin(), means.end());
    std::printf("\ndrift over the run (largest minus smallest of those means): %.1f ms\n", (*high - *low) * 1e3);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lay-out" && argc == 4) {
        return lay_out(argv[2], std::atoi(argv[3]));
    }
    if (mode == "measure" && argc == 3) {
        return measure(std::atoi(argv[2]));
    }
    std::fprintf(stderr, "usage: %s lay-out FOLDER PORT | measure PORT < raw-audio\n", argv[0]);
    return 64;
}
