#include "sync/track_cache.h"

#include "sync/music_clock.h"
#include "sync/track_evaluation.h"

namespace {
TrackCache track_cache;
}

Track* register_track(const char* name)
{
    Track* track = find_or_load_track(name);
    track_cache[name] = track;
    return track;
}

float track_value(const char* name)
{
    const auto entry = track_cache.find(name);
    if (entry == track_cache.end()) {
        register_track(name);
        return 0.0f;
    }
    const double row = music_position_seconds() * rows_per_second;
    return entry->second ? static_cast<float>(evaluate_track(*entry->second, row)) : 0.0f;
}
