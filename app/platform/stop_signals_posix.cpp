#include "app/platform/stop_signals.h"

#include <csignal>

namespace {

// SIGHUP: the terminal the program runs in has gone; taken as SIGTERM.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t received_signal = 0;

void restore_default(int number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// Runs with every stop signal blocked, so whichever comes next finds the
// default action back in place and ends the process.
void note_stop_signal(int number)
{
    received_signal = number;
    for (const int stop_signal : stop_signals)
        restore_default(stop_signal);
}

void watch(int number)
{
    struct sigaction previous {};
    sigaction(number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    for (const int stop_signal : stop_signals)
        sigaddset(&action.sa_mask, stop_signal);
    // Calls the signal interrupts carry on, so a send or a wait in the frame
    // does not fail because of it.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

} // namespace

void watch_stop_signals()
{
    for (const int stop_signal : stop_signals)
        watch(stop_signal);
}

const char* stop_request_name()
{
    switch (received_signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return nullptr;
    }
}
