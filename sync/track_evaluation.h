#pragma once

#include "sync/track_store.h"

// One row is a tenth of a second of music.
inline constexpr double rows_per_second = 10.0;

// The track's value at a fractional row: 0.0 without keys, the first key's
// value before it, the last key's value from it on, and in between the way
// the earlier key's interpolation says.
double evaluate_track(const Track& track, double row);
