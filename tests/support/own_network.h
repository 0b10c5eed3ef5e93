#pragma once
#include <string>

// The network namespace of the test's own that tests/support/in_own_network.sh
// starts it in: only a loopback interface, down at the start.

inline constexpr const char* not_in_own_network =
    "not in a network namespace of its own: run it through tests/support/in_own_network.sh";

bool in_own_network_namespace();
bool loopback_is_up();
// Runs `ip ARGUMENTS` (iproute2); true when it succeeded.
bool run_ip(const std::string& arguments);
