#pragma once

#include <string_view>

// What a request's target names: one of the page's embedded files, an API
// route, or nothing. Pure: the raw target (path and query, as sent) in.

enum class PathKind {
    page_file, // `file` names it
    api,       // under /api/, routed by the server
    not_found, // 404
    bad_path,  // 400: "..", an encoded dot or slash, a backslash or a NUL
    too_long,  // 414
};

struct PathVerdict {
    PathKind kind = PathKind::not_found;
    int file = -1; // index into console_page_files for page_file
};

// The longest target taken.
inline constexpr size_t console_target_limit = 2048;

PathVerdict map_console_path(std::string_view target);
