// libFuzzer target: arbitrary bytes as the music file, through the streamed
// decoder a show plays from: start, then the worker to its end. Whatever the
// file claims, the music never holds more than the cap, ends complete, and
// every frame held can be copied out.
#include "app/music/streamed_music.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small cap keeps each run quick; the way it is applied is the same.
constexpr uint64_t cap_frames = 20 * music_output_rate;
constexpr uint64_t lead_frames = music_output_rate / 10;

} // namespace

// The decoder's lines about damaged files would flood the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    require(std::freopen("/dev/null", "w", stdout) != nullptr, "standard output can be silenced");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile input("-music.mp3");
    static std::vector<int16_t> held((cap_frames + 1) * music_output_channels);
    input.write(data, size);
    StreamedMusic music(cap_frames);
    std::string error;
    if (!music.start(input.path(), lead_frames, &error)) {
        require(!error.empty(), "a refusal says why");
        return 0;
    }
    music.wait_until_complete();
    const MusicCopy all = music.copy_frames(0, held.data(), cap_frames + 1);
    require(all.complete, "the music is complete once its worker is done");
    require(all.frames > 0, "started music holds a frame");
    require(all.frames <= cap_frames, "the music never holds more than the cap");
    return 0;
}
