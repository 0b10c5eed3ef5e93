#include "app/music/streamed_music.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// About 1.5 s (256 KiB) a block, so the longest music takes under a
// thousand; a whole number of chunks, so no chunk straddles two blocks.
constexpr uint64_t block_frames = 4 * music_decode_chunk_frames;
constexpr size_t block_samples = block_frames * music_output_channels;
// A file ending this much before its announced length was cut short.
constexpr uint64_t truncation_frames = music_output_rate;

double seconds_of(uint64_t frames)
{
    return static_cast<double>(frames) / music_output_rate;
}

} // namespace

StreamedMusic::StreamedMusic(uint64_t cap_frames) : cap_frames_(cap_frames), reader_(cap_frames) {}

StreamedMusic::~StreamedMusic()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (worker_.joinable())
        worker_.join();
}

bool StreamedMusic::start(const std::string& path, uint64_t lead_frames, std::string* error)
{
    path_ = path;
    if (!reader_.open(path, error))
        return false;
    blocks_.resize((cap_frames_ + block_frames - 1) / block_frames);
    for (;;) {
        const MusicRead read = decode_chunk();
        if (out_of_memory_) {
            *error = "there is not enough memory to hold it";
            return false;
        }
        if (!read.error.empty()) {
            *error = read.error;
            return false;
        }
        if (read.finished && decoded_frames_.load() == 0) {
            *error = music_holds_no_audio;
            return false;
        }
        if (is_last(read)) {
            finish(read);
            return true;
        }
        if (decoded_frames_.load() >= lead_frames)
            break;
    }
    worker_ = std::thread(&StreamedMusic::decode_rest, this);
    return true;
}

MusicCopy StreamedMusic::copy_frames(uint64_t first, int16_t* out, uint64_t max_frames) const
{
    // The flag before the count: a count read after `complete` is final.
    const bool complete = complete_.load(std::memory_order_acquire);
    const uint64_t decoded = decoded_frames_.load(std::memory_order_acquire);
    const uint64_t available = first < decoded ? std::min(max_frames, decoded - first) : 0;
    for (uint64_t copied = 0; copied < available;) {
        const uint64_t frame = first + copied;
        const uint64_t offset = frame % block_frames;
        const uint64_t count = std::min(available - copied, block_frames - offset);
        std::memcpy(out + copied * music_output_channels,
                    blocks_[frame / block_frames].get() + offset * music_output_channels,
                    count * music_bytes_per_frame);
        copied += count;
    }
    return {available, complete};
}

void StreamedMusic::wait_until_complete()
{
    if (worker_.joinable())
        worker_.join();
}

void StreamedMusic::decode_rest()
{
    try {
        while (!stopping_.load(std::memory_order_relaxed)) {
            const MusicRead read = decode_chunk();
            if (is_last(read)) {
                finish(read);
                return;
            }
        }
    } catch (const std::bad_alloc&) { // a line of text could not be made
        out_of_memory_ = true;
        finish(MusicRead{});
    }
}

// One chunk decoded into its block and published; the block is allocated
// when the chunk is its first. At the cap there is no room, and the reader
// only looks whether the music goes on.
MusicRead StreamedMusic::decode_chunk()
{
    const uint64_t decoded = decoded_frames_.load(std::memory_order_relaxed);
    int16_t* into = nullptr;
    uint64_t room = 0;
    if (decoded < cap_frames_) {
        std::unique_ptr<int16_t[]>& block = blocks_[decoded / block_frames];
        // Left uninitialised: pages are only touched as the worker fills them.
        if (!block)
            block.reset(new (std::nothrow) int16_t[block_samples]);
        if (!block) {
            out_of_memory_ = true;
            MusicRead none;
            none.finished = true;
            return none;
        }
        const uint64_t offset = decoded % block_frames;
        into = block.get() + offset * music_output_channels;
        room = std::min(music_decode_chunk_frames, block_frames - offset);
    }
    const MusicRead read = reader_.read(into, room);
    decoded_frames_.store(decoded + read.frames, std::memory_order_release);
    return read;
}

bool StreamedMusic::is_last(const MusicRead& read) const
{
    return read.finished || !read.error.empty();
}

// The music is complete: a fault, an early end or the cap is said in one
// line.
void StreamedMusic::finish(const MusicRead& last)
{
    const uint64_t decoded = decoded_frames_.load(std::memory_order_relaxed);
    const uint64_t claimed = reader_.claimed_frames();
    if (out_of_memory_) {
        report("cannot be held in memory", "out of memory");
    } else if (!last.error.empty()) {
        report("is damaged", last.error);
    } else if (last.beyond_cap) {
        report_music_beyond_cap(path_, cap_frames_);
    } else if (decoded + truncation_frames < claimed && reader_.length_is_announced()) {
        char said[64];
        std::snprintf(said, sizeof said, "it announces %.1f s", seconds_of(claimed));
        report("is cut short", said);
    }
    complete_.store(true, std::memory_order_release);
}

void StreamedMusic::report(const char* what, std::string_view detail) const
{
    std::printf("music: \"%s\" %s after %.1f s (%.*s); silence after that\n", path_.c_str(), what,
                seconds_of(decoded_frames_.load(std::memory_order_relaxed)), static_cast<int>(detail.size()),
                detail.data());
    std::fflush(stdout);
}
