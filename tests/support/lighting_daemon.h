#pragma once
#include "tests/support/temp_directory.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

// A real lighting daemon (olad) for a test, run as its own user "olad" (it
// refuses root) with a configuration folder of its own, and ended by its pid
// when the object goes, also when the test fails. Start one only inside a
// network namespace of the test's own (tests/support/in_own_network.sh, then
// `ip link set lo up`): there its network plugins find no interface and
// nothing it sends leaves the machine. It answers on 127.0.0.1 at
// lighting_daemon_port.
class LightingDaemon {
public:
    // Why a test cannot have a daemon here (not root, olad or its user
    // missing), for a skip message; nothing when it can.
    static std::optional<std::string> unavailable();

    LightingDaemon();
    ~LightingDaemon(); // kills the daemon if it runs
    LightingDaemon(const LightingDaemon&) = delete;
    LightingDaemon& operator=(const LightingDaemon&) = delete;

    // Starts it and waits until it answers with its plugins loaded, `within`
    // at most; the failure in one line (with its own output) otherwise.
    // Refused outside a network namespace of the test's own.
    std::optional<std::string> start(std::chrono::milliseconds within);
    bool running() const { return pid_ > 0; }

    // Freezes and resumes it (SIGSTOP / SIGCONT): a daemon that stalls.
    void pause();
    void resume();
    // Kills it (SIGKILL) and waits for its end: a daemon that dies.
    void kill();

    // What it printed, for failure messages.
    std::string log() const;

private:
    TempDirectory folder_;
    bool folderOwned_ = false; // by the daemon's user
    pid_t pid_ = -1;
};
