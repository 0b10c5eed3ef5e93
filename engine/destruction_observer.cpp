/*
 * Holds one process-wide observer that report_destroyed calls; installing another replaces it, and
 * null switches reporting off.
 */
#include "engine/destruction_observer.h"

namespace {
DestructionObserver installedObserver = nullptr;
}

void set_destruction_observer(DestructionObserver observer)
{
    installedObserver = observer;
}

void report_destroyed(const char* kind, uint64_t handle)
{
    if (installedObserver != nullptr) {
        installedObserver(kind, handle);
    }
}
