#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The transport commands a console page sends, read from their JSON. Pure:
// the body in, a command or the reason it is refused out.

enum class ConsoleCommandKind {
    toggle_pause,
    pause,
    resume,
    seek_by, // seconds from now; the result kept within the production
    seek_to, // seconds from the start, within the production
    restart, // back to the start
    loop,     // from `seconds` to `to` over and over
    loop_off,
};

struct ConsoleCommand {
    ConsoleCommandKind kind = ConsoleCommandKind::toggle_pause;
    double seconds = 0.0;
    double to = 0.0; // the end of a loop
};

// A command, or the reason (one line) the body is not one.
using ParsedCommand = std::variant<ConsoleCommand, std::string>;

ParsedCommand parse_console_command(std::string_view body);

// The time of GET /api/values?time=T: a plain decimal within the
// production, or nothing.
std::optional<double> parse_console_time(const std::string& text);
