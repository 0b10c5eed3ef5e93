#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sync/track_file_watch.h"

// Reads changed track files on a helper thread, so that no read ever holds
// a frame, and hands whole tracks over to the thread that evaluates them.
// That thread puts them in place between two frames (take_fresh_tracks):
// the tracks stay at their addresses, where the cache finds them, and are
// only ever touched by it.
class TrackReloader {
public:
    // Looks at the watched files every `interval` until stopped.
    TrackReloader(TrackFileWatch watch, TrackFileIo io, std::chrono::milliseconds interval);
    // Stops the helper and waits for it; it is never waiting on a file, and
    // ends its look after the file at hand.
    ~TrackReloader();
    TrackReloader(const TrackReloader&) = delete;
    TrackReloader& operator=(const TrackReloader&) = delete;

    // On the evaluating thread: puts the tracks read since the last call in
    // place, in the order read, and appends the lines about files left as
    // they were to `notices`. Returns how many tracks took new keys. With
    // nothing new it touches nothing, takes no lock and allocates nothing.
    int take_fresh_tracks(std::vector<std::string>& notices);

    // How many times the helper has looked at every file so far.
    uint64_t looks_done() const { return looks_.load(std::memory_order_acquire); }

private:
    void look_until_stopped();

    TrackFileWatch watch_; // the helper's own
    const TrackFileIo io_;
    const std::chrono::milliseconds interval_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stopping_{false};
    TrackFileNews pending_; // under mutex_
    std::atomic<bool> news_waiting_{false};
    std::atomic<uint64_t> looks_{0};

    TrackFileNews taking_; // the evaluating thread's own
    std::thread helper_;
};
