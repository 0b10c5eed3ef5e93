#include "sync/helper_thread.h"

// Console stop requests arrive on a thread the system makes for them, never
// on this one.
std::thread start_helper_thread(std::function<void()> work)
{
    return std::thread(std::move(work));
}
