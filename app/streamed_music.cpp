#include "app/streamed_music.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint64_t worker_chunk_frames = 16 * 1024;
// The header's length is only what the file says: leave room for a file
// that is longer, and take a file that says nothing to be a long one.
constexpr uint64_t spare_frames = 10 * music_output_rate;
constexpr uint64_t unannounced_capacity_frames = 20 * 60 * music_output_rate;
// A file ending this much before its announced length was cut short.
constexpr uint64_t truncation_frames = music_output_rate;

uint64_t capacity_for(uint64_t announced) {
    return announced == 0 ? unannounced_capacity_frames : announced + announced / 4 + spare_frames;
}

double seconds_of(uint64_t frames) { return static_cast<double>(frames) / music_output_rate; }

}  // namespace

StreamedMusic::~StreamedMusic() {
    stopping_.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
}

bool StreamedMusic::start(const std::string& path, uint64_t lead_frames, std::string* error) {
    path_ = path;
    if (!reader_.open(path, error)) return false;
    announced_frames_ = reader_.announced_frames();
    capacity_frames_ = capacity_for(announced_frames_);
    // Left uninitialised: pages are only touched as the worker fills them.
    samples_.reset(new int16_t[capacity_frames_ * music_output_channels]);
    for (;;) {
        const MusicRead read = decode_chunk();
        if (!read.error.empty()) {
            *error = read.error;
            return false;
        }
        if (read.finished && decoded_frames_.load() == 0) {
            *error = "the file holds no audio";
            return false;
        }
        if (is_last(read)) {
            finish(read);
            return true;
        }
        if (decoded_frames_.load() >= lead_frames) break;
    }
    worker_ = std::thread(&StreamedMusic::decode_rest, this);
    return true;
}

MusicStretch StreamedMusic::stretch_at(uint64_t first) const {
    // The flag before the count: a count read after `complete` is final.
    const bool complete = complete_.load(std::memory_order_acquire);
    const uint64_t decoded = decoded_frames_.load(std::memory_order_acquire);
    if (first >= decoded) return {nullptr, 0, complete};
    return {samples_.get() + first * music_output_channels, decoded - first, complete};
}

void StreamedMusic::wait_until_complete() {
    if (worker_.joinable()) worker_.join();
}

void StreamedMusic::decode_rest() {
    while (!stopping_.load(std::memory_order_relaxed)) {
        const MusicRead read = decode_chunk();
        if (is_last(read)) {
            finish(read);
            return;
        }
    }
}

// One chunk decoded into the buffer and published.
MusicRead StreamedMusic::decode_chunk() {
    const uint64_t decoded = decoded_frames_.load(std::memory_order_relaxed);
    const uint64_t room = std::min(worker_chunk_frames, capacity_frames_ - decoded);
    const MusicRead read = reader_.read(samples_.get() + decoded * music_output_channels, room);
    decoded_frames_.store(decoded + read.frames, std::memory_order_release);
    return read;
}

bool StreamedMusic::is_last(const MusicRead& read) const {
    return read.finished || !read.error.empty() ||
           decoded_frames_.load(std::memory_order_relaxed) == capacity_frames_;
}

// The music is complete: a fault or an early end is said in one line.
void StreamedMusic::finish(const MusicRead& last) {
    const uint64_t decoded = decoded_frames_.load(std::memory_order_relaxed);
    if (!last.error.empty()) {
        report("is damaged", last.error);
    } else if (last.finished && decoded + truncation_frames < announced_frames_) {
        char announced[64];
        std::snprintf(announced, sizeof announced, "it announces %.1f s", seconds_of(announced_frames_));
        report("is cut short", announced);
    } else if (!last.finished) {
        report("is longer than it announces", "the rest is left out");
    }
    complete_.store(true, std::memory_order_release);
}

void StreamedMusic::report(const char* what, const std::string& detail) const {
    std::printf("music: \"%s\" %s after %.1f s (%s); silence after that\n", path_.c_str(), what,
                seconds_of(decoded_frames_.load(std::memory_order_relaxed)), detail.c_str());
    std::fflush(stdout);
}
