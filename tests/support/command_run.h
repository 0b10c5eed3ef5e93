#pragma once

#include <filesystem>
#include <string>

// What a command run through the shell did.
struct CommandRun {
    int status = 0; // its exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs `command` with its standard output and error caught in files inside
// `folder` (named command.out and command.err, replaced by each run).
CommandRun run_command(const std::string& command, const std::filesystem::path& folder);

// The text in double quotes, for a path inside a shell command.
std::string shell_quoted(const std::string& text);
