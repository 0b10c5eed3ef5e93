#pragma once

#include <span>
#include <string_view>

// The console page's files, embedded in the program when it is built:
// nothing is read from disk while serving, so a request can only ever get
// one of these.
struct ConsolePageFile {
    std::string_view name; // as in app/console/page/
    std::string_view contentType;
    std::string_view bytes;
};

// The page's entry file, served at "/".
inline constexpr std::string_view console_index_file = "index.html";

std::span<const ConsolePageFile> console_page_files();
