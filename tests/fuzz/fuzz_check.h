#pragma once

#include <cstdio>
#include <cstdlib>

// A property the code under the fuzzer promises; a broken one stops the run
// with the promise on standard error, which libFuzzer reports as a crash.
inline void require(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}
