#include "app/console/console_paths.h"

#include "app/console/console_page.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace {

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Anything that could step out of the page's own names, however spelt:
// dot-dot, an encoded dot, slash, backslash or NUL (any %25 too, which
// could encode them twice), a backslash or a NUL.
bool holds_a_forbidden_part(std::string_view path)
{
    const std::string lower = lower_case(path);
    static constexpr std::array<std::string_view, 7> parts = {"..", "%2e", "%2f", "%5c", "%00", "%25", "\\"};
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return lower.find(part) != std::string::npos; }) ||
           lower.find('\0') != std::string::npos;
}

} // namespace

PathVerdict map_console_path(std::string_view target)
{
    if (target.size() > console_target_limit) {
        return {PathKind::too_long};
    }
    const std::string_view path = target.substr(0, target.find('?'));
    if (holds_a_forbidden_part(path)) {
        return {PathKind::bad_path};
    }
    if (path.starts_with("/api/")) {
        return {PathKind::api};
    }
    const std::string_view name = path == "/" ? console_index_file : path.substr(path.starts_with('/') ? 1 : 0);
    const auto files = console_page_files();
    for (size_t i = 0; i < files.size(); ++i) {
        if (path.starts_with('/') && files[i].name == name) {
            return {PathKind::page_file, static_cast<int>(i)};
        }
    }
    return {PathKind::not_found};
}
