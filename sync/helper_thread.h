#pragma once

#include <functional>
#include <thread>

// A thread of the program's own for work beside the frames. Signals sent to
// the process (a stop request) are never taken on it: they reach the main
// thread, which watches for them.
std::thread start_helper_thread(std::function<void()> work);
