/*
 * Runs olad as a child process under its own user, and counts it as started only once a client can
 * connect and find a Dummy device with an output port. The state is held in pid_: positive from
 * the fork until the child has been reaped, and -1 otherwise. The child's output goes to a file in
 * the temporary folder, from which the failure messages quote it.
 */
#include "tests/support/lighting_daemon.h"

#include "tests/support/lighting_daemon_client.h"
#include "tests/support/own_network.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The user the ola package makes for its daemon.
const char* const daemon_user = "olad";
const char* const log_name = "olad-output.txt";

std::optional<fs::path> olad_on_path()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    std::string folder;
    // The first executable match wins, as in a shell. Empty entries, which a shell would take as
    // the current folder, are skipped.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((fs::path(folder) / "olad").c_str(), X_OK) == 0)
            return fs::path(folder) / "olad";
    return std::nullopt;
}

} // namespace

std::optional<std::string> LightingDaemon::unavailable()
{
    if (geteuid() != 0)
        return "not root: olad runs as its own user, and only root can start it so";
    if (!olad_on_path())
        return "olad is not installed (bash scripts/setup.sh installs the ola package)";
    if (getpwnam(daemon_user) == nullptr)
        return std::string("there is no user ") + daemon_user + " (the ola package makes it)";
    return std::nullopt;
}

LightingDaemon::LightingDaemon() : folder_("olad", {.keepAfterFailure = true})
{
    // It writes its plugins' settings there on its first start.
    const passwd* user = getpwnam(daemon_user);
    folderOwned_ = user != nullptr && chown(folder_.path().c_str(), user->pw_uid, user->pw_gid) == 0;
}

LightingDaemon::~LightingDaemon()
{
    kill();
}

std::optional<std::string> LightingDaemon::start(std::chrono::milliseconds within)
{
    if (running())
        return "olad is already running";
    // Outside, its Art-Net plugin would broadcast on the machine's own network.
    if (!in_own_network_namespace())
        return std::string("olad not started: ") + not_in_own_network;
    const passwd* user = getpwnam(daemon_user);
    const std::optional<fs::path> program = olad_on_path();
    if (user == nullptr || !program)
        return unavailable();
    if (!folderOwned_)
        return "could not give " + folder_.path().string() + " to the user " + daemon_user;
    // Everything the child needs is made before the fork: between fork and
    // exec only async-signal-safe calls are sound.
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const std::string folder = folder_.path().string();
    const std::string logPath = folder_.file(log_name).string();
    std::vector<std::string> arguments = {program->string(),           "--config-dir", folder, "--no-http",
                                          "--no-register-with-dns-sd", "-l",           "2"};
    // The pointers lead into the strings of arguments, so that vector must not change from here
    // on. execv needs the closing null pointer to find the end of the list.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // Opened while the child is still root; the descriptor stays writable after the change of
        // user.
        const int output = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them.
        if (output < 0 || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffers copied from
        // the test process, and the parent sees the early end in its waiting loop.
        _exit(127);
    }
    if (pid_ < 0)
        return "could not start olad (fork failed)";

    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string last = "it did not accept a connection";
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG makes this a mere check. When it returns the pid the child has been reaped, so
        // pid_ is cleared at once: the system may give that number to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return "olad ended as it started; its output:\n" + log();
        }
        // A client connects only in its constructor, so each attempt needs a new one.
        LightingDaemonClient client;
        if (client.connected()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Connecting may have used up the remaining time; the floor of 1 ms keeps the timeout
            // positive.
            const std::optional<std::string> problem =
                client.expect_dummy_device(std::max(left, std::chrono::milliseconds(1)));
            if (!problem)
                return std::nullopt;
            last = *problem;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The daemon is not ended here: pid_ stays set, so running() is still true until kill() or the
    // destructor.
    return "olad did not answer on 127.0.0.1:" + std::to_string(lighting_daemon_port) + " within " +
           std::to_string(within.count()) + " ms (" + last + "); its output:\n" + log();
}

void LightingDaemon::pause()
{
    if (running())
        ::kill(pid_, SIGSTOP);
}

void LightingDaemon::resume()
{
    if (running())
        ::kill(pid_, SIGCONT);
}

void LightingDaemon::kill()
{
    // This guard is vital: with a pid of -1 the system call would signal every process that this
    // one, running as root, may signal.
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    // SIGKILL also ends a paused daemon, so this wait finishes without a resume first. It reaps
    // the child, leaving no zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string LightingDaemon::log() const
{
    std::error_code error;
    return fs::exists(folder_.file(log_name), error) ? read_text(folder_.file(log_name)) : std::string();
}
