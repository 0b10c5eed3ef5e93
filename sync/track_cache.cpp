/*
 * Looks up tracks by name in a process-wide map and evaluates them, turning to the store for names
 * it does not hold.
 */
#include "sync/track_cache.h"

#include "sync/music_clock.h"
#include "sync/track_evaluation.h"

#include <algorithm>

namespace {
TrackCache track_cache;

bool belongs_to(const Track* track, const TrackDevice* device)
{
    // Compares addresses only, so the device's array must still exist, as it does when
    // destroy_track_device calls in.
    return std::find(device->tracks, device->tracks + device->track_count, track) !=
           device->tracks + device->track_count;
}
} // namespace

Track* register_track(const char* name)
{
    Track* track = find_or_load_track(name);
    // An equal name keeps its first key pointer and takes only the new track. Null is cached too,
    // so that name gives 0.0 until register_track is called again.
    track_cache.insert_or_assign(name, track);
    return track;
}

float track_value_at(const char* name, double row)
{
    const auto entry = track_cache.find(name);
    if (entry == track_cache.end()) {
        register_track(name);
        return 0.0f;
    }
    return entry->second ? static_cast<float>(evaluate_track(*entry->second, row)) : 0.0f;
}

float track_value(const char* name)
{
    return track_value_at(name, music_position_seconds() * rows_per_second);
}

void forget_tracks_of(const TrackDevice* device)
{
    std::erase_if(track_cache,
                  [device](const auto& entry) { return entry.second && belongs_to(entry.second, device); });
}
