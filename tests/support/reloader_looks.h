#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "sync/track_reloader.h"

// Waits until the reloader's helper has looked at every file `looks` more
// times: after two, one look began after anything done before the call.
inline void wait_for_looks(const TrackReloader& reloader, uint64_t looks)
{
    const uint64_t target = reloader.looks_done() + looks;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20); // a guard against a hang only
    while (reloader.looks_done() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(reloader.looks_done(), target) << "the helper stopped looking";
}
