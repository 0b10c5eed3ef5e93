#include "app/console/console_commands.h"

#include "app/settings/decimal_text.h"
#include "app/settings/production_files.h"
#include "app/settings/production_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// What a command takes besides its name.
enum class CommandTakes { nothing, seconds, range };

struct CommandName {
    std::string_view name;
    ConsoleCommandKind kind;
    CommandTakes takes;
};

// Looked up by name, so the order of the rows is free. The last column drives both the check for
// unknown keys and the reading of values, so a new command needs a row here, and a new kind of
// argument also needs a case in takes_key and a branch in command_of.
constexpr std::array<CommandName, 8> command_names = {{
    {"toggle_pause", ConsoleCommandKind::toggle_pause, CommandTakes::nothing},
    {"pause", ConsoleCommandKind::pause, CommandTakes::nothing},
    {"resume", ConsoleCommandKind::resume, CommandTakes::nothing},
    {"seek_by", ConsoleCommandKind::seek_by, CommandTakes::seconds},
    {"seek_to", ConsoleCommandKind::seek_to, CommandTakes::seconds},
    {"restart", ConsoleCommandKind::restart, CommandTakes::nothing},
    {"loop", ConsoleCommandKind::loop, CommandTakes::range},
    {"loop_off", ConsoleCommandKind::loop_off, CommandTakes::nothing},
}};

bool takes_key(CommandTakes takes, const std::string& key)
{
    switch (takes) {
    case CommandTakes::nothing:
        return false;
    case CommandTakes::seconds:
        return key == "seconds";
    case CommandTakes::range:
        return key == "from" || key == "to";
    }
    return false;
}

// A finite number at `key`, or nothing.
std::optional<double> finite_number(const nlohmann::json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
        return std::nullopt;
    }
    return found->get<double>();
}

// Both ends are included, and a NaN fails the comparisons, so it counts as outside.
bool within_production(double seconds)
{
    return seconds >= 0.0 && seconds <= production_end_seconds;
}

// A text of the request in quotes, as JSON writes it: a line break or other
// control character in it cannot break the refusal's one line.
std::string quoted(const std::string& text)
{
    return nlohmann::json(text).dump();
}

ParsedCommand command_of(const nlohmann::json& body)
{
    if (!body.is_object()) {
        return std::string("the body is not a JSON object");
    }
    const auto command = body.find("command");
    if (command == body.end() || !command->is_string()) {
        return std::string("\"command\" is missing or not a string");
    }
    const std::string& name = command->get_ref<const std::string&>();
    const auto known = std::find_if(command_names.begin(), command_names.end(),
                                    [&](const CommandName& entry) { return entry.name == name; });
    if (known == command_names.end()) {
        return "unknown command " + quoted(name);
    }
    for (const auto& [key, value] : body.items()) {
        if (key != "command" && !takes_key(known->takes, key)) {
            return "unknown key " + quoted(key) + " for " + name;
        }
    }
    ConsoleCommand parsed{known->kind, 0.0, 0.0};
    if (known->takes == CommandTakes::nothing) {
        return parsed;
    }
    if (known->takes == CommandTakes::range) {
        const auto from = finite_number(body, "from");
        const auto to = finite_number(body, "to");
        if (!from || !to || *from < 0.0 || *from >= *to || *to > production_end_seconds) {
            return "loop needs \"from\" and \"to\", numbers with 0 <= from < to <= " +
                   seconds_text(production_end_seconds);
        }
        parsed.seconds = *from;
        parsed.to = *to;
        return parsed;
    }
    const auto seconds = body.find("seconds");
    if (seconds == body.end() || !seconds->is_number()) {
        return name + " needs \"seconds\", a number";
    }
    parsed.seconds = seconds->get<double>();
    if (!std::isfinite(parsed.seconds)) {
        return name + ": \"seconds\" is not a finite number";
    }
    if (parsed.kind == ConsoleCommandKind::seek_to && !within_production(parsed.seconds)) {
        return "seek_to: \"seconds\" is outside the production (0 to " + seconds_text(production_end_seconds) + " s)";
    }
    return parsed;
}

} // namespace

ParsedCommand parse_console_command(std::string_view body)
{
    // The JSON reader would take a NUL for the end of the text.
    if (body.find('\0') != std::string_view::npos) {
        return std::string("the body is not JSON: it holds a NUL");
    }
    // No exceptions: a malformed body is a discarded value.
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        return std::string("the body is not JSON");
    }
    return command_of(parsed);
}

std::optional<double> parse_console_time(const std::string& text)
{
    double seconds = 0.0;
    // The range is tested only after the text has been read as a number, so a failed read cannot
    // pass as the initial 0.
    if (!read_decimal(text, &seconds) || !within_production(seconds)) {
        return std::nullopt;
    }
    return seconds;
}
