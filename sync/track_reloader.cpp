/*
 * Runs the file watch on a helper thread and passes its finds to the evaluating thread through a
 * pending list under a mutex. An atomic flag tells that thread when there is something to fetch.
 */
#include "sync/track_reloader.h"

#include <iterator>
#include <utility>

#include "sync/helper_thread.h"

namespace {

template <typename Item>
void move_onto(std::vector<Item>& from, std::vector<Item>& onto)
{
    onto.insert(onto.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

} // namespace

TrackReloader::TrackReloader(TrackFileWatch watch, TrackFileIo io, std::chrono::milliseconds interval)
    : watch_(std::move(watch)), io_(io), interval_(interval)
{
    // Started in the body, when every member the helper uses has been initialised.
    helper_ = start_helper_thread([this] { look_until_stopped(); });
}

TrackReloader::~TrackReloader()
{
    {
        // Set under the mutex, so the helper cannot miss the wake-up between testing the flag and
        // going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    helper_.join();
}

int TrackReloader::take_fresh_tracks(std::vector<std::string>& notices)
{
    if (!news_waiting_.load(std::memory_order_acquire))
        return 0;
    {
        const std::lock_guard lock(mutex_);
        // The taking_ lists were emptied by the last call, so the swap leaves pending_ empty and
        // holds the lock only briefly.
        std::swap(pending_, taking_);
        news_waiting_.store(false, std::memory_order_relaxed);
    }
    for (FreshTrackKeys& fresh : taking_.fresh)
        replace_track_keys(*fresh.track, std::move(fresh.keys), fresh.key_count);
    const auto taken = int(taking_.fresh.size());
    taking_.fresh.clear();
    move_onto(taking_.notices, notices);
    return taken;
}

void TrackReloader::look_until_stopped()
{
    TrackFileNews found;
    std::unique_lock lock(mutex_);
    // A timeout returns false and starts a look; a stop returns true and ends the loop. The first
    // look comes after one interval.
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_.load(); })) {
        // Files are read unlocked, so take_fresh_tracks does not wait for them.
        lock.unlock();
        for (TrackFileStamp& stamp : watch_.stamps) {
            if (stopping_)
                break;
            look_at_track_file_again(stamp, io_, found);
        }
        lock.lock();
        if (!found.empty()) {
            move_onto(found.fresh, pending_.fresh);
            move_onto(found.notices, pending_.notices);
            news_waiting_.store(true, std::memory_order_release);
        }
        looks_.fetch_add(1, std::memory_order_release);
    }
}
