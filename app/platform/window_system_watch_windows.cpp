#include "app/platform/window_system_watch.h"

// A Windows window destroyed by another program shows as a lost surface when
// the next frame is presented, and there is no display connection to lose:
// nothing to watch here.

void watch_window_system(void (*)()) {}

bool window_destroyed_from_outside()
{
    return false;
}

void check_display_connection() {}
