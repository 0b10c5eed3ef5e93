/*
 * Holds one process-wide clock function, unset at first, and calls it afresh on each query.
 */
#include "sync/music_clock.h"

namespace {
MusicClock current_clock = nullptr;
}

void set_music_clock(MusicClock clock)
{
    current_clock = clock;
}

double music_position_seconds()
{
    return current_clock ? current_clock() : 0.0;
}
