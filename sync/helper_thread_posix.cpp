#include "sync/helper_thread.h"

#include <csignal>
#include <pthread.h>

// A new thread starts with its creator's signal mask: block them around its
// start. Faults the processor raises stay open, as they must.
std::thread start_helper_thread(std::function<void()> work)
{
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
        sigdelset(&blocked, fault);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    std::thread thread;
    try {
        thread = std::thread(std::move(work));
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return thread;
}
