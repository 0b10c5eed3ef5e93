#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/music_decoder.h"

// What the music holds from one frame on, as far as it is decoded now.
struct MusicStretch {
    const int16_t* samples = nullptr;  // interleaved stereo from that frame
    uint64_t frames = 0;               // decoded frames from there on
    bool complete = false;             // decoding is over: no more will come
};

// A music file decoded into memory while it plays: the first stretch before
// start returns, the rest on a worker thread. The worker writes into a
// buffer that never moves and publishes how many frames it holds (release);
// a reader sees only frames published before its look (acquire), so the
// audio thread never reads a sample the worker has not yet written.
class StreamedMusic {
public:
    StreamedMusic() = default;
    ~StreamedMusic();  // stops the worker and waits for it
    StreamedMusic(const StreamedMusic&) = delete;
    StreamedMusic& operator=(const StreamedMusic&) = delete;

    // Opens the file, decodes its first `lead_frames` here and leaves the
    // rest to the worker. On failure returns false with one line in *error,
    // and no worker runs. A fault the worker finds later it reports in one
    // line on standard output; the music then ends where the fault is.
    bool start(const std::string& path, uint64_t lead_frames, std::string* error);

    // Lock-free and allocation-free: safe on the audio thread.
    MusicStretch stretch_at(uint64_t first) const;

    // Blocks until the worker is done.
    void wait_until_complete();

private:
    void decode_rest();
    MusicRead decode_chunk();
    bool is_last(const MusicRead& read) const;
    void finish(const MusicRead& last);
    void report(const char* what, const std::string& detail) const;

    std::string path_;
    MusicFileReader reader_;
    std::unique_ptr<int16_t[]> samples_;
    uint64_t capacity_frames_ = 0;
    uint64_t announced_frames_ = 0;
    std::atomic<uint64_t> decoded_frames_{0};
    std::atomic<bool> complete_{false};
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};
