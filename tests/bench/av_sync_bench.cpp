// How far what is heard is from what is sent, on a real sound server.
//   zarmun-av-sync-bench FOLDER < raw audio
//     writes into FOLDER a production whose music clicks at 0.5 s and every
//     2 s after, and whose front and back light tracks spell the music
//     position out (a triangle of period 2 s and a square telling its rising
//     half), sending its lights to us; says "listening" on standard error;
//     then reads what the sound server played (parec --raw, s16le stereo
//     44.1 kHz) from standard input and the lights datagrams, stamping both
//     on arrival, until standard input ends, and prints the offsets.
//     scripts/bench_av_sync.sh runs it.
#include "lights/lights_layout.h"
#include "sync/track_names.h"
#include "tests/support/fixture_production.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/temp_directory.h"
#include "tools/mp3-encoder/mp3_encoder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

double seconds_at(Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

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
    write_text_file(folder / "config.toml", config_text(options));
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

// The front and back reds of each whole datagram, with its arrival.
std::vector<Datagram> lights_reds(const std::vector<LightsReceiver::Datagram>& received)
{
    using namespace lights_layout;
    std::vector<Datagram> datagrams;
    for (const LightsReceiver::Datagram& d : received) {
        if (d.bytes.size() == datagram_size) {
            datagrams.push_back({seconds_at(d.arrival), d.bytes[entry_offset(group_first_entry[front]) + red_in_entry],
                                 d.bytes[entry_offset(group_first_entry[back]) + red_in_entry]});
        }
    }
    return datagrams;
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
// played, with its frames played at `frames_per_second`. A read can only
// come after what it holds was played, so each read bounds it from above;
// the sink renders a little ahead, which is why the distribution is printed.
double recording_start(const std::vector<AudioChunk>& chunks, double frames_per_second)
{
    std::vector<double> starts;
    for (const AudioChunk& chunk : chunks) {
        starts.push_back(chunk.arrival - static_cast<double>(chunk.firstFrame) / frames_per_second);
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

// Slope of the least-squares line through the points.
double fitted_slope(const std::vector<std::pair<double, double>>& points)
{
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The smallest y of each stretch of `seconds` of x, at that stretch's x.
std::vector<std::pair<double, double>> lowest_per_stretch(const std::vector<std::pair<double, double>>& points,
                                                          double seconds)
{
    std::vector<std::pair<double, double>> lowest;
    for (const auto& [x, y] : points) {
        const auto stretch = static_cast<size_t>(x / seconds);
        if (stretch >= lowest.size()) {
            lowest.resize(stretch + 1, {-1.0, 0.0});
        }
        if (lowest[stretch].first < 0.0 || y < lowest[stretch].second) {
            lowest[stretch] = {x, y};
        }
    }
    std::erase_if(lowest, [](const auto& point) { return point.first < 0.0; });
    return lowest;
}

// Slope against the steady clock of the earliest arrival in each second of
// (x, arrival - x): 0 when x runs at one second per steady second.
double slope_against_steady(const std::vector<std::pair<double, double>>& x_and_arrival)
{
    std::vector<std::pair<double, double>> lateness;
    for (const auto& [x, arrival] : x_and_arrival) {
        lateness.push_back({x, arrival - x});
    }
    return fitted_slope(lowest_per_stretch(lateness, 1.0));
}

// Frames a steady second the sink rendered, as the recording's reads show:
// a sink runs on a clock of its own, not on this machine's steady clock.
double recording_rate(const std::vector<AudioChunk>& chunks)
{
    std::vector<std::pair<double, double>> played;
    for (const AudioChunk& chunk : chunks) {
        played.push_back({static_cast<double>(chunk.firstFrame) / rate, chunk.arrival});
    }
    const double frames_per_second = rate / (1.0 + slope_against_steady(played));
    std::printf("recording against the steady clock: %.1f frames a second (%+.0f ppm)\n", frames_per_second,
                (frames_per_second / rate - 1.0) * 1e6);
    return frames_per_second;
}

// The player's clock as the lights spelt it, against the steady clock;
// underruns (the music waiting for the decoder) hold it back and show here.
void print_clock_rate(const std::vector<std::pair<double, double>>& positions)
{
    const double seconds_per_second = 1.0 / (1.0 + slope_against_steady(positions));
    std::printf("music clock against the steady clock: %.6f s a second (%+.0f ppm)\n", seconds_per_second,
                (seconds_per_second - 1.0) * 1e6);
}

// Each datagram against the time its music position was heard, by the click
// before that position, the recording played at `frames_per_second`.
void print_offsets(const std::vector<std::pair<double, double>>& positions, const std::vector<size_t>& clicks,
                   const std::vector<AudioChunk>& chunks, double frames_per_second)
{
    const double start = recording_start(chunks, frames_per_second);
    std::vector<std::pair<double, double>> offsets;
    std::vector<double> values;
    for (const auto& [position, arrival] : positions) {
        const auto k = static_cast<size_t>(std::floor((position - first_click) / click_period));
        if (position < first_click || k >= clicks.size()) {
            continue;
        }
        const double heardFrame = static_cast<double>(clicks[k]) + (position - first_click - k * click_period) * rate;
        const double offset = arrival - (start + heardFrame / frames_per_second);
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
    std::printf("\ndrift over the run (largest minus smallest of those means): %.1f ms; fitted line: %+.1f ms\n",
                (*high - *low) * 1e3, fitted_slope(offsets) * (offsets.back().first - offsets.front().first) * 1e3);
}

int measure(const fs::path& folder)
{
    LightsReceiver receiver;
    if (receiver.port() == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (lay_out(folder, receiver.port()) != 0) {
        return 1;
    }
    std::fprintf(stderr, "listening\n");
    std::vector<int16_t> left;
    std::vector<AudioChunk> chunks;
    read_audio(left, chunks);
    const std::vector<Datagram> datagrams = lights_reds(receiver.received());

    const std::vector<size_t> clicks = find_clicks(left);
    if (chunks.empty() || clicks.size() < 2 || datagrams.empty()) {
        std::printf("nothing to measure: %zu reads, %zu clicks, %zu datagrams\n", chunks.size(), clicks.size(),
                    datagrams.size());
        return 1;
    }
    const std::vector<std::pair<double, double>> positions = datagram_positions(datagrams);
    print_clock_rate(positions);
    // Sound against the music: each click where the first one puts it.
    double slip = 0.0;
    for (size_t k = 0; k < clicks.size(); ++k) {
        const double expected = static_cast<double>(clicks[0]) + k * click_period * rate;
        slip = std::max(slip, std::abs(static_cast<double>(clicks[k]) - expected) / rate);
    }
    std::printf("%zu clicks heard over %.1f s; largest slip of a click from its place: %.1f ms\n", clicks.size(),
                static_cast<double>(clicks.back() - clicks[0]) / rate, slip * 1e3);
    std::printf("\nthe recording taken at its nominal %d frames a steady second:\n", rate);
    print_offsets(positions, clicks, chunks, rate);
    std::printf("\nthe recording taken at the rate its reads show:\n");
    print_offsets(positions, clicks, chunks, recording_rate(chunks));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER < raw-audio\n", argv[0]);
        return 64;
    }
    return measure(argv[1]);
}
