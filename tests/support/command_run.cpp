/*
 * Runs a command through the shell, waits for it to end, and reads its output back from the files
 * it was redirected to.
 */
#include "tests/support/command_run.h"

#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "tests/support/temp_directory.h"

CommandRun run_command(const std::string& command, const std::filesystem::path& folder)
{
    const std::filesystem::path out = folder / "command.out";
    const std::filesystem::path err = folder / "command.err";
    const int raw =
        std::system((command + " > " + shell_quoted(out.string()) + " 2> " + shell_quoted(err.string())).c_str());
#ifdef _WIN32
    const int status = raw; // the command's own exit code
#else
    // Exit codes exist only for a normal exit; a failed start or a death by signal becomes -1.
    const int status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return {status, read_text(out), read_text(err)};
}

std::string shell_quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
