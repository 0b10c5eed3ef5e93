#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/music/music_decoder.h"

// What a copy out of the music gave.
struct MusicCopy {
    uint64_t frames = 0;   // frames copied
    bool complete = false; // decoding was over: fewer frames than asked means the music ends there
};

// A music file decoded into memory while it plays: the first stretch before
// start returns, the rest on a worker thread. The samples go into blocks of
// a fixed size that the worker allocates as it reaches them and that never
// move, listed in a table sized once for the cap; the worker publishes how
// many frames are decoded (release), and a reader sees only frames published
// before its look (acquire), so the audio thread never reads a sample, or a
// block's place in the table, that the worker has not yet written. Nothing
// is sized from what the file's header claims: a file holds what decodes.
class StreamedMusic {
public:
    explicit StreamedMusic(uint64_t cap_frames = longest_music_frames);
    ~StreamedMusic(); // stops the worker and waits for it
    StreamedMusic(const StreamedMusic&) = delete;
    StreamedMusic& operator=(const StreamedMusic&) = delete;

    // Opens the file, decodes its first `lead_frames` here and leaves the
    // rest to the worker. On failure returns false with one line in *error,
    // and no worker runs. A fault the worker finds later, the music going on
    // past the cap or memory running out it reports in one line on standard
    // output; the music then ends there. Throws std::bad_alloc or
    // std::system_error when memory or a thread for the worker is not to be
    // had.
    bool start(const std::string& path, uint64_t lead_frames, std::string* error);

    // Copies up to `max_frames` decoded frames from frame `first` on into
    // `out` (interleaved stereo). Lock-free and allocation-free: safe on the
    // audio thread.
    MusicCopy copy_frames(uint64_t first, int16_t* out, uint64_t max_frames) const;

    // Blocks until the worker is done.
    void wait_until_complete();

private:
    void decode_rest();
    MusicRead decode_chunk();
    bool is_last(const MusicRead& read) const;
    void finish(const MusicRead& last);
    void report(const char* what, std::string_view detail) const;

    std::string path_;
    uint64_t cap_frames_ = 0;
    MusicFileReader reader_;
    std::vector<std::unique_ptr<int16_t[]>> blocks_;
    bool out_of_memory_ = false; // the worker's own
    std::atomic<uint64_t> decoded_frames_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};
