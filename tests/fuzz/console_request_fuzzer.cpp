// libFuzzer target: arbitrary bytes as what a browser, or anyone, sends the
// show's console: a command's body, a request's target, and (split at
// newlines) the token, Host, Origin and Content-Type of a command. Each
// reading keeps its promises: a command taken is a well-formed one, a path
// taken names one of the page's files or the API and never steps outside,
// and a command allowed carries the token and comes to the served address.
// The same bytes as an edit's body: an edit taken names the production's
// tracks and holds only keys on its rows, with finite values and known
// interpolations.
#include "app/choreography_edit/edit_request.h"
#include "app/console/console_access.h"
#include "app/console/console_commands.h"
#include "app/console/console_page.h"
#include "app/console/console_paths.h"
#include "sync/track_names.h"
#include "tests/fuzz/fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check_command(std::string_view body)
{
    const ParsedCommand parsed = parse_console_command(body);
    if (const std::string* reason = std::get_if<std::string>(&parsed)) {
        require(!reason->empty() && reason->find('\n') == std::string::npos, "a refusal is one line");
        return;
    }
    const ConsoleCommand& command = std::get<ConsoleCommand>(parsed);
    require(std::isfinite(command.seconds), "a command's seconds are finite");
    if (command.kind == ConsoleCommandKind::seek_to) {
        require(command.seconds >= 0.0 && command.seconds <= 122.0, "seek_to stays within the production");
    }
}

void check_one_line(const std::string& reason)
{
    require(!reason.empty() && reason.find('\n') == std::string::npos, "a refusal is one line");
}

void check_edit(std::string_view body)
{
    const ParsedEdit parsed = parse_edit_request(body);
    if (const std::string* reason = std::get_if<std::string>(&parsed)) {
        check_one_line(*reason);
    } else if (const EditStep* step = std::get_if<EditStep>(&parsed)) {
        require(!step->changes.empty(), "an edit changes something");
        for (const TrackChange& change : step->changes) {
            require(change.track < std::size(track_names::production_tracks), "an edit names a production track");
            for (const int32_t row : change.remove) {
                require(row >= 0 && row <= last_edit_row(), "a removed row is the production's");
            }
            for (const TrackKey& key : change.put) {
                require(key.row >= 0 && key.row <= last_edit_row(), "a key's row is the production's");
                require(std::isfinite(key.value), "a key's value is finite");
                require(key.interpolation >= 0 && key.interpolation <= 3, "a key's interpolation is known");
            }
        }
    }
    const std::string problem = empty_body_problem(body);
    if (!problem.empty()) {
        check_one_line(problem);
    }
}

void check_path(std::string_view target)
{
    const PathVerdict verdict = map_console_path(target);
    const std::string_view path = target.substr(0, target.find('?'));
    if (verdict.kind == PathKind::too_long) {
        require(target.size() > console_target_limit, "only a long target is too long");
        return;
    }
    require(target.size() <= console_target_limit, "a long target is refused");
    if (verdict.kind != PathKind::page_file && verdict.kind != PathKind::api) {
        return;
    }
    for (const std::string_view outside : {"..", "\\", "%2e", "%2E", "%2f", "%2F", "%00"}) {
        require(path.find(outside) == std::string_view::npos, "no path taken can step outside");
    }
    require(path.find('\0') == std::string_view::npos, "no path taken holds a NUL");
    if (verdict.kind == PathKind::page_file) {
        const auto files = console_page_files();
        require(verdict.file >= 0 && static_cast<size_t>(verdict.file) < files.size(), "a file is one of the page's");
        const std::string_view name = files[static_cast<size_t>(verdict.file)].name;
        require(path == "/" + std::string(name) || (path == "/" && name == console_index_file),
                "a file is served at its own name");
    }
}

std::vector<std::string> fields_of(std::string_view text, size_t count)
{
    std::vector<std::string> fields;
    while (fields.size() + 1 < count) {
        const size_t end = text.find('\n');
        fields.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    fields.emplace_back(text);
    return fields;
}

void check_access(std::string_view text)
{
    const ConsoleAccessRules rules{"127.0.0.1", 8080, "s3cret"};
    const std::vector<std::string> fields = fields_of(text, 5);
    ConsoleRequestFacts facts;
    facts.command = true;
    facts.authorization = fields[0];
    facts.tokenParameter = fields[1];
    facts.host = fields[2];
    if (!fields[3].empty()) {
        facts.origin = fields[3];
    }
    facts.contentType = fields[4];
    if (check_console_access(rules, facts) != AccessVerdict::allowed) {
        return;
    }
    require(fields[0].ends_with(" s3cret") || fields[1] == "s3cret", "an allowed command carries the token");
    require(fields[2].ends_with(":8080"), "an allowed command comes to the served port");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_command(text);
    check_edit(text);
    check_path(text);
    check_access(text);
    return 0;
}
