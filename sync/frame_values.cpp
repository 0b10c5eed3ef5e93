/*
 * Turns one production time into the values of a whole frame by scaling seconds to a track row and
 * evaluating the planet, letter and light tracks at that same row.
 */
#include "sync/frame_values.h"

#include "sync/music_clock.h"
#include "sync/track_cache.h"
#include "sync/track_evaluation.h"
#include "sync/track_names.h"

FrameValues frame_values_at(double productionTime)
{
    FrameValues values;
    values.productionTime = productionTime;
    // The row keeps its fraction, so a time between two rows is passed on to the tracks without
    // rounding.
    values.row = productionTime * rows_per_second;
    const double row = values.row;

    values.planet.rotation = track_value_at(track_names::planetRot, row);
    values.planet.z = track_value_at(track_names::planetZ, row);
    values.planet.y = track_value_at(track_names::planetY, row);
    values.planet.x = track_value_at(track_names::planetX, row);
    for (size_t i = 0; i < title_letter_count; ++i) {
        // Index i is also the letter's slot in the scene's letters array.
        values.letterReveal[i] = track_value_at(track_names::letter_tracks[i], row);
    }
    values.lights.right = track_value_at(track_names::LightRight, row);
    values.lights.left = track_value_at(track_names::LightLeft, row);
    values.lights.back = track_value_at(track_names::LightBack, row);
    values.lights.front = track_value_at(track_names::LightFront, row);
    return values;
}

FrameValues frame_values_now()
{
    return frame_values_at(music_position_seconds());
}
