// Speed of the track lookups the frame path makes several times per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_evaluation.h"

namespace {

constexpr int32_t bench_key_count = 10'000;

std::vector<TrackKey> bench_keys()
{
    std::vector<TrackKey> keys;
    for (int32_t index = 0; index < bench_key_count; ++index)
        keys.push_back({index * 5, float(index % 7), index % 4});
    return keys;
}

void evaluate_track_10000_keys(benchmark::State& state)
{
    std::vector<TrackKey> keys = bench_keys();
    Track track;
    track.keys = keys.data();
    track.key_count = bench_key_count;
    double row = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate_track(track, row));
        row += 3.7; // walk through the whole track
        if (row > bench_key_count * 5.0)
            row = 0.0;
    }
}
BENCHMARK(evaluate_track_10000_keys);

double bench_seconds = 0.0;
double bench_clock()
{
    return bench_seconds += 0.016;
}

void track_value_fake_clock(benchmark::State& state)
{
    static const char name[] = "bench";
    // No file is read (there is none by that name): the registered track is
    // given the 10,000 keys directly, for the benchmark's duration.
    set_track_device(create_track_device("zarmun-bench"));
    Track* track = register_track(name);
    if (!track) {
        state.SkipWithError("no track");
        return;
    }
    std::vector<TrackKey> keys = bench_keys();
    track->keys = keys.data();
    track->key_count = bench_key_count;
    set_music_clock(bench_clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(track_value(name));
        if (bench_seconds > bench_key_count / 2.0)
            bench_seconds = 0.0;
    }
    set_music_clock(nullptr);
    track->keys = nullptr;
    track->key_count = 0;
}
BENCHMARK(track_value_fake_clock);

} // namespace
