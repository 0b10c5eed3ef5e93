#include "app/platform/stop_signals.h"

#include <windows.h>

namespace {

// The console event received, plus one so that 0 means none.
volatile LONG received_event = 0;

// Runs on a thread of its own. Returning FALSE hands the event on to the
// default handler, which ends the process: what a second request does.
BOOL WINAPI note_stop_request(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    return InterlockedCompareExchange(&received_event, static_cast<LONG>(event) + 1, 0) == 0;
}

} // namespace

void watch_stop_signals()
{
    SetConsoleCtrlHandler(note_stop_request, TRUE);
}

const char* stop_request_name()
{
    switch (received_event) {
    case CTRL_C_EVENT + 1:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT + 1:
        return "Ctrl+Break";
    default:
        return nullptr;
    }
}
