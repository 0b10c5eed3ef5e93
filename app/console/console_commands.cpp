#include "app/console/console_commands.h"

#include "app/settings/decimal_text.h"
#include "app/settings/production_files.h"
#include "app/settings/production_time.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct CommandName {
    std::string_view name;
    ConsoleCommandKind kind;
    bool takesSeconds;
};

constexpr std::array<CommandName, 6> command_names = {{
    {"toggle_pause", ConsoleCommandKind::toggle_pause, false},
    {"pause", ConsoleCommandKind::pause, false},
    {"resume", ConsoleCommandKind::resume, false},
    {"seek_by", ConsoleCommandKind::seek_by, true},
    {"seek_to", ConsoleCommandKind::seek_to, true},
    {"restart", ConsoleCommandKind::restart, false},
}};

bool within_production(double seconds)
{
    return seconds >= 0.0 && seconds <= production_end_seconds;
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
        return "unknown command \"" + name + "\"";
    }
    for (const auto& [key, value] : body.items()) {
        if (key != "command" && !(known->takesSeconds && key == "seconds")) {
            return "unknown key \"" + key + "\" for " + name;
        }
    }
    ConsoleCommand parsed{known->kind, 0.0};
    if (!known->takesSeconds) {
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
    if (!read_decimal(text, &seconds) || !within_production(seconds)) {
        return std::nullopt;
    }
    return seconds;
}
