/*
 * Starts a program as a child process with fork and execve and follows it to its end. The
 * constructor prepares the argument and environment arrays, then the child points its output at a
 * file in the working folder and replaces itself with the program. A natural end is collected in
 * has_exited, which wait_for_exit polls; ending and the destructor go by what has_exited recorded.
 */
#include "tests/support/program_run.h"

#include <csignal>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool sets_variable(const std::vector<std::string>& entries, const std::string& entry)
{
    // The name keeps its '=', so an entry "FOO=1" is matched by "FOO=2" but not by "FOOBAR=2".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& other : entries) {
        if (other.starts_with(name)) {
            return true;
        }
    }
    return false;
}

// The test's own environment with DISPLAY changed or taken out and the
// options' variables in place of any of the same name, made before the
// fork: between fork and exec only async-signal-safe calls are sound.
std::vector<std::string> child_environment(const ProgramRun::Options& options)
{
    const bool replaceDisplay = options.withoutDisplay || !options.display.empty();
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // WAYLAND_DISPLAY is taken out only when the program is to have no display; choosing
        // another DISPLAY leaves it in place.
        const bool dropped = (replaceDisplay && entry.starts_with("DISPLAY=")) ||
                             (options.withoutDisplay && entry.starts_with("WAYLAND_DISPLAY=")) ||
                             sets_variable(options.environment, entry);
        if (!dropped) {
            variables.push_back(entry);
        }
    }
    if (!options.withoutDisplay && !options.display.empty()) {
        variables.push_back("DISPLAY=" + options.display);
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    return variables;
}

// The pointers lead into the strings themselves, so the texts must outlive the result and stay
// unchanged. The closing null is how execve finds the end of the array.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProgramRun::ProgramRun(const Options& options) : outputPath_(options.workingFolder / "program-output.txt")
{
    const std::string folder = options.workingFolder.string();
    const std::string outputPath = outputPath_.string();
    std::vector<std::string> arguments{options.program.string()};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv = pointers_to(arguments);
    std::vector<std::string> environment = child_environment(options);
    std::vector<char*> envp = pointers_to(environment);
    pid_ = fork();
    if (pid_ == 0) {
        // Opened before chdir, so that a relative output path still resolves from the folder the
        // test runs in.
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output < 0 || chdir(folder.c_str()) != 0) {
            // _exit skips the exit handlers and buffered output that the child copied from the
            // test process.
            _exit(127);
        }
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // A test run in a shell's background ignores SIGINT, and would hand
        // that on to the program.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
        // Returns only on failure, so a program that could not be executed shows up as exit status
        // 127. A relative program path is resolved from the working folder, since chdir has
        // already happened.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

ProgramRun::~ProgramRun()
{
    // Once has_exited has collected the process, its pid may belong to another one, so it must not
    // be signalled again. SIGKILL also ends a paused process, and the waitpid leaves no zombie
    // behind.
    if (started() && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramRun::pause()
{
    kill(pid_, SIGSTOP);
}

void ProgramRun::resume()
{
    kill(pid_, SIGCONT);
}

void ProgramRun::send_signal(int number)
{
    kill(pid_, number);
}

bool ProgramRun::has_exited()
{
    // A process that never started counts as exited, so wait_for_exit returns at once with no
    // status.
    if (ended_ || !started()) {
        return true;
    }
    int status = 0;
    // WNOHANG makes waitpid return 0 at once while the process is still running.
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return false;
    }
    ended_ = true;
    if (WIFEXITED(status)) {
        status_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        signal_ = WTERMSIG(status);
    }
    return true;
}

std::string ProgramRun::ending() const
{
    if (status_) {
        return "ended with status " + std::to_string(*status_);
    }
    if (signal_) {
        return "ended by signal " + std::to_string(*signal_) + " (" + strsignal(*signal_) + ")";
    }
    return ended_ ? "ended" : "still running";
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
    // While the program runs this gives what it has written so far; without a file the result is
    // empty.
    text << file.rdbuf();
    return text.str();
}
