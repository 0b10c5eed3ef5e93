#pragma once
#include <cstddef>

// Counts heap allocations made by our own code (this program's binary) while
// counting is on. An allocation belongs to the first caller outside the C and
// C++ runtime libraries: the same call from the Vulkan loader, the driver,
// the validation layer or the window library is theirs, not ours.
void start_counting_own_allocations();
size_t stop_counting_own_allocations();
