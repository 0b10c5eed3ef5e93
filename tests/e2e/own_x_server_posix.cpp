/*
 * Runs a private Xvfb on a randomly chosen display number and ends it with the object. The
 * constructor keeps trying numbers until a server is up, and only then sets pid_ and display_; if
 * every attempt fails, pid_ stays negative and stop() does nothing.
 */
#include "tests/e2e/own_x_server.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool display_in_use(int number)
{
    const std::string n = std::to_string(number);
    return std::filesystem::exists("/tmp/.X11-unix/X" + n) || std::filesystem::exists("/tmp/.X" + n + "-lock");
}

pid_t start_xvfb(const std::string& display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the exit handlers and stream buffers copied from
        // the parent.
        _exit(127);
    }
    return pid;
}

bool has_ended(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// Up when its socket appears; a server that lost the race for the number ends.
bool wait_until_up(pid_t pid, int number)
{
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // 200 waits of 25 ms, so about 5 s at most.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(socket)) {
            return true;
        }
        if (has_ended(pid)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

} // namespace

OwnXServer::OwnXServer()
{
    // Tests run in parallel, each display wrapper with its own server too.
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && pid_ < 0; ++attempt) {
        // Gives 1000 to 1999; a number in use costs one of the 20 attempts.
        const int number = 1000 + static_cast<int>(random() % 1000);
        if (display_in_use(number)) {
            continue;
        }
        const pid_t pid = start_xvfb(":" + std::to_string(number));
        if (pid > 0 && wait_until_up(pid, number)) {
            pid_ = pid;
            display_ = ":" + std::to_string(number);
        } else if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

OwnXServer::~OwnXServer() { stop(); }

void OwnXServer::stop()
{
    if (pid_ > 0) {
        // Waiting after the signal reaps the child, and the reset makes a second call, such as the
        // destructor's, harmless.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}
