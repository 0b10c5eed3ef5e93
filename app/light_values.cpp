#include "app/light_values.h"

#include "sync/track_cache.h"
#include "sync/track_names.h"

LightValues light_track_values()
{
    LightValues values;
    // The show has always read them in this order.
    values.right = track_value(track_names::LightRight);
    values.left = track_value(track_names::LightLeft);
    values.back = track_value(track_names::LightBack);
    values.front = track_value(track_names::LightFront);
    return values;
}
