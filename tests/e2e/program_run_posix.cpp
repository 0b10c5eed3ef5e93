/*
 * Starts a program as a child process with its output going to a file in the working folder, then
 * lets the caller signal it, wait for its end and read what it printed. has_exited() reaps the
 * child when it has ended and sets ended_; wait_for_exit() polls through it, and the destructor
 * kills and reaps only a child that is not yet marked as ended.
 */
#include "tests/e2e/program_run.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ProgramRun::ProgramRun(const Options& options) : outputPath_(options.workingFolder / "program-output.txt")
{
    const std::string program = options.program.string();
    const std::string folder = options.workingFolder.string();
    const std::string outputPath = outputPath_.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Opened before chdir, so a relative path still counts from the parent's folder.
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || chdir(folder.c_str()) != 0) {
            // _exit skips the exit handlers and stream buffers copied from the parent.
            _exit(127);
        }
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // A test run in a shell's background ignores SIGINT, and would hand
        // that on to the program.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        if (!options.display.empty()) {
            setenv("DISPLAY", options.display.c_str(), 1);
        }
        if (options.withoutDisplay) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

ProgramRun::~ProgramRun()
{
    if (started() && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramRun::pause() { kill(pid_, SIGSTOP); }

void ProgramRun::resume() { kill(pid_, SIGCONT); }

void ProgramRun::send_signal(int number) { kill(pid_, number); }

bool ProgramRun::has_exited()
{
    if (ended_ || !started()) {
        return true;
    }
    int status = 0;
    // WNOHANG gives 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return false;
    }
    ended_ = true;
    // Death by a signal leaves status_ untouched, so wait_for_exit() then returns the same as on a
    // timeout.
    if (WIFEXITED(status)) {
        status_ = WEXITSTATUS(status);
    }
    return true;
}

std::optional<int> ProgramRun::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!has_exited() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

std::string ProgramRun::output() const
{
    std::ifstream file(outputPath_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
