/*
 * Copies the production tracks' keys out of the track store, and evaluates such a copy at a given
 * time without going back to the store.
 */
#include "app/console/console_tracks.h"

#include "sync/track_evaluation.h"
#include "sync/track_names.h"

ConsoleTracks copy_production_tracks(uint64_t version)
{
    ConsoleTracks copy;
    copy.version = version;
    for (const char* name : track_names::production_tracks) {
        ConsoleTrack& track = copy.tracks.emplace_back();
        track.name = name;
        // A track that is not found stays in the list without keys, so positions still match the
        // names.
        if (const Track* loaded = find_or_load_track(name)) {
            track.keys.assign(loaded->keys, loaded->keys + loaded->key_count);
        }
    }
    return copy;
}

std::vector<double> console_track_values(const ConsoleTracks& tracks, double seconds)
{
    std::vector<double> values;
    for (const ConsoleTrack& copy : tracks.tracks) {
        // A view of the copied keys, which evaluation only reads.
        Track track;
        track.keys = const_cast<TrackKey*>(copy.keys.data());
        track.key_count = static_cast<int32_t>(copy.keys.size());
        // Keys are placed in rows, so the seconds are converted first.
        values.push_back(evaluate_track(track, seconds * rows_per_second));
    }
    return values;
}
