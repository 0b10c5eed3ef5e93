// CPU cost of our own frame work, measured in process on the production's
// own files (build/production): recording a frame (tracks, matrices, uniform
// writes, command recording) and a whole frame with its submission and
// presentation. Run under a display by scripts/bench_fps.sh.
#include "engine/vk_engine.h"
#include "scene/frame_loop.h"
#include "sync/frame_values.h"
#include "sync/music_clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

double seconds_since_start()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

VkEngine& production_engine()
{
    static VkEngine engine{};
    if (!engine.initialized) {
        std::filesystem::current_path(ZARMUN_PRODUCTION_DIR);
        engine.init(1700, 900, false, "Zar Mun");
        if (!engine.initialized) {
            std::printf("no Vulkan window available\n");
            std::exit(1);
        }
        set_music_clock(seconds_since_start);
        ::draw_frame(engine, frame_values_now());
    }
    return engine;
}

void record_frame(benchmark::State& state)
{
    VkEngine& engine = production_engine();
    // The slot's command buffer and uniforms must be free while we re-record.
    vkDeviceWaitIdle(engine.device);
    const VkCommandBuffer cmd = engine.frames[frame_slot(engine.frameCount)].commandBuffer;
    for (auto _ : state) {
        vkResetCommandBuffer(cmd, 0);
        ::record_frame(engine, frame_values_now(), 0);
    }
}
BENCHMARK(record_frame);

// Wall time per frame: on a software driver this is mostly the drawing.
void draw_frame(benchmark::State& state)
{
    VkEngine& engine = production_engine();
    for (auto _ : state) {
        ::draw_frame(engine, frame_values_now());
    }
    vkDeviceWaitIdle(engine.device);
}
// Timed by the wall clock: the CPU column alone would take minutes to fill.
BENCHMARK(draw_frame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
