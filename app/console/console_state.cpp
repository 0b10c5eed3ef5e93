/*
 * Passes snapshots, tracks and commands between the frame loop and the server's threads under one
 * mutex. Tracks change hands as shared pointers, so a reader keeps its set after a newer one is
 * published.
 */
#include "app/console/console_state.h"

#include <utility>

void count_console_frame(ConsoleFrameRate& rate, std::chrono::steady_clock::time_point now)
{
    using namespace std::chrono_literals;
    if (rate.since == std::chrono::steady_clock::time_point{}) {
        rate.since = now; // the first frame starts the count
        return;
    }
    ++rate.frames;
    const std::chrono::duration<double> counted = now - rate.since;
    // The rate stays at its last value between counts: 30 frames in 1.2 s give 25.
    if (counted >= 1s) {
        rate.fps = rate.frames / counted.count();
        rate.frames = 0;
        rate.since = now;
    }
}

// Starting with an empty set, not null, lets readers dereference tracks() before the first
// publish.
ConsoleState::ConsoleState(bool transport) : transport_(transport), tracks_(std::make_shared<const ConsoleTracks>())
{
    queue_.reserve(command_queue_limit);
}

void ConsoleState::publish(ConsoleSnapshot snapshot)
{
    std::lock_guard lock(mutex_);
    // The caller's frame number is overwritten.
    snapshot.frame = snapshot_.frame + 1;
    snapshot_ = snapshot;
}

void ConsoleState::publish_tracks(std::shared_ptr<const ConsoleTracks> tracks)
{
    std::lock_guard lock(mutex_);
    tracks_ = std::move(tracks);
}

void ConsoleState::take_commands(std::vector<ConsoleCommand>& taken)
{
    taken.clear();
    std::lock_guard lock(mutex_);
    taken.insert(taken.end(), queue_.begin(), queue_.end());
    // Clearing keeps the reserved room, so queueing never allocates.
    queue_.clear();
}

ConsoleSnapshot ConsoleState::latest() const
{
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::shared_ptr<const ConsoleTracks> ConsoleState::tracks() const
{
    std::lock_guard lock(mutex_);
    return tracks_;
}

bool ConsoleState::queue_command(const ConsoleCommand& command)
{
    std::lock_guard lock(mutex_);
    if (queue_.size() >= command_queue_limit) {
        return false;
    }
    queue_.push_back(command);
    return true;
}

bool ConsoleState::wait_unless_stopping(std::chrono::milliseconds pause)
{
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, pause, [this] { return stopping_; });
}

void ConsoleState::stop()
{
    {
        // Set under the lock, so a waiter about to sleep cannot miss it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}
