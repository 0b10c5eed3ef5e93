#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

// The production started as its own process in a working folder, with its
// standard output and error collected in one file there, and SIGINT, SIGTERM
// and SIGHUP at their default actions as a terminal would start it.
class ProgramRun {
public:
    struct Options {
        std::filesystem::path program;
        std::filesystem::path workingFolder;
        bool withoutDisplay = false; // start it with DISPLAY unset
        std::string display = {};    // another DISPLAY than the test's own, when set
        std::vector<std::string> arguments = {};
        std::vector<std::string> environment = {}; // "NAME=value", in place of the test's own
    };

    explicit ProgramRun(const Options& options);
    ~ProgramRun(); // kills the process if it is still running
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Freezes and resumes the whole process (SIGSTOP / SIGCONT).
    void pause();
    void resume();
    void send_signal(int number);

    // The exit status once the process has ended by itself within the time;
    // nothing when it was still running (or ended by a signal).
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
    bool has_exited();
    // How the process ended as far as has_exited has seen, for failure
    // messages: its status, the signal that ended it, or still running.
    std::string ending() const;

    std::string output() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path outputPath_;
    std::optional<int> status_;
    std::optional<int> signal_;
    bool ended_ = false;
};
