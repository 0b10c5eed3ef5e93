// libFuzzer target: arbitrary bytes as a track file, loaded by the store
// through its file functions (here reading the input from memory) and
// evaluated at every key's row, between keys and beyond the row range.
#include "sync/track_evaluation.h"
#include "sync/track_file_format.h"
#include "sync/track_store.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

MemoryFile input;

// A regular file of the input's size.
void* open_input(const char*, TrackFileFacts& facts)
{
    facts = {TrackFileKind::regular, input.size, 0};
    input.at = 0;
    return &input;
}

// As fread: whole elements only, as many as remain.
size_t read_input(void* destination, size_t element_size, size_t element_count, void* handle)
{
    auto& file = *static_cast<MemoryFile*>(handle);
    const size_t whole = std::min(element_count, (file.size - file.at) / element_size);
    std::memcpy(destination, file.data + file.at, whole * element_size);
    file.at += whole * element_size;
    return whole;
}

void close_input(void*) {}

double evaluate_everywhere(const Track& track)
{
    constexpr double far_rows[] = {-std::numeric_limits<double>::infinity(),
                                   -1e300,
                                   -1.0,
                                   0.0,
                                   0.5,
                                   1e300,
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    double sum = 0.0;
    for (const double row : far_rows)
        sum += evaluate_track(track, row);
    for (int32_t index = 0; index < track.key_count; ++index) {
        const double row = track.keys[index].row;
        sum += evaluate_track(track, row) + evaluate_track(track, row + 0.5) + evaluate_track(track, row - 0.25);
    }
    return sum;
}

} // namespace

// The store names every file it does not take as it is in a line on
// standard output: for most inputs here. Those lines are not looked at.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    input = MemoryFile{data, size, 0};
    TrackDevice* device = create_track_device("fuzz");
    require(device != nullptr, "a device is made");
    device->io = TrackFileIo{open_input, read_input, close_input};
    set_track_device(device);

    const Track* track = find_or_load_track("input");
    require(track != nullptr, "a track is made for any file");
    require(track->key_count >= 0 && (track->key_count == 0 || track->keys != nullptr), "keys are there as counted");
    require(track->key_count == 0 || track_count_size + size_t(track->key_count) * track_key_size <= size,
            "only keys the file holds whole");
    volatile double sink = evaluate_everywhere(*track);
    (void)sink;

    destroy_track_device(device);
    return 0;
}
