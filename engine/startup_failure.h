#pragma once
#include <string>

// Start-up cannot go on (a missing or damaged content file, a device that
// offers nothing we can use): one line on standard output, then the process
// ends with status 1. Never returns.
[[noreturn]] void fail_startup(const std::string& message);

// The status of a start that finds no Vulkan driver or device it can use, or
// no display for a window.
inline constexpr int status_no_usable_gpu = 2;

// No Vulkan device the program can draw with (none at all, or none that
// meets its needs): one line on standard output, then the process ends with
// status_no_usable_gpu. Never returns.
[[noreturn]] void fail_without_gpu(const std::string& message);
