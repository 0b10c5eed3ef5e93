#pragma once
#include <string>

// Start-up cannot go on (a missing or damaged content file, a device that
// offers nothing we can use): one line on standard output, then the process
// ends with status 1. Never returns.
[[noreturn]] void fail_startup(const std::string& message);
