#include "tests/support/own_x_server.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int startup_timeout_ms = 20000;

// Xvfb picks a free display number itself, holding it by its lock file, and
// writes it to the pipe once it accepts clients: tests running in parallel,
// each display wrapper with a server of its own too, never share one. It
// never resets when its last client leaves (a program connecting during a
// reset is left waiting).
pid_t start_xvfb(int numberPipe)
{
    const std::string fd = std::to_string(numberPipe);
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The number Xvfb wrote, or an empty text when it ended or said nothing in time.
std::string read_display_number(int numberPipe)
{
    std::string number;
    pollfd readable{numberPipe, POLLIN, 0};
    while (poll(&readable, 1, startup_timeout_ms) == 1) {
        char c = 0;
        if (read(numberPipe, &c, 1) != 1) {
            return "";
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
    return "";
}

} // namespace

OwnXServer::OwnXServer()
{
    int numberPipe[2] = {-1, -1};
    if (pipe(numberPipe) != 0) {
        return;
    }
    const pid_t pid = start_xvfb(numberPipe[1]);
    close(numberPipe[1]);
    const std::string number = pid > 0 ? read_display_number(numberPipe[0]) : "";
    close(numberPipe[0]);
    if (!number.empty()) {
        pid_ = pid;
        display_ = ":" + number;
    } else if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

OwnXServer::~OwnXServer()
{
    stop();
}

void OwnXServer::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}
