#include "tests/app/show/sound_recording.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int channels = 2;
// Short windows: on a loaded machine the music may come with brief gaps,
// and a longer window holding a gap and some music would count as sound.
constexpr int windows_per_second = 100;
constexpr size_t block_frames = rate / windows_per_second;
// Far above the null sink's digital silence, far below the fixture's tone.
constexpr double sound_rms = 300.0;

double block_rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (const int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace

SoundRecording::SoundRecording(const std::filesystem::path& folder) : file_(folder / "recording.raw")
{
    std::filesystem::create_directories(folder);
    recorder_ = std::make_unique<ProgramRun>(
        ProgramRun::Options{.program = ZARMUN_PAREC,
                            .workingFolder = folder,
                            .arguments = {"--raw", "--format=s16le", "--rate=44100", "--channels=2",
                                          "--latency-msec=50", "--device", "zarmun.monitor", file_.string()}});
}

bool SoundRecording::stop()
{
    recorder_->send_signal(SIGINT);
    return recorder_->wait_for_exit(std::chrono::seconds(10)) == 0;
}

double SoundRecording::sounding_seconds() const
{
    std::ifstream in(file_, std::ios::binary);
    std::vector<int16_t> block(block_frames * channels);
    const auto blockBytes = static_cast<std::streamsize>(block.size() * sizeof(int16_t));
    int sounding = 0;
    while (in.read(reinterpret_cast<char*>(block.data()), blockBytes)) {
        sounding += block_rms(block) > sound_rms ? 1 : 0;
    }
    return static_cast<double>(sounding) / windows_per_second;
}

bool has_test_sound_server()
{
    return std::getenv("PULSE_SERVER") != nullptr;
}
