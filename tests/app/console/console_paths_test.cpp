// A request's target mapped to one of the page's three files, the API, a
// 404 or a 400, whatever its spelling.
#include "app/console/console_page.h"
#include "app/console/console_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// One request target and the verdict it must get. The target is a std::string rather than a C
// string so that a row can hold a NUL byte or a length worked out from console_target_limit. The
// file name is compared for page_file rows alone, so the other rows leave it null.
struct PathCase {
    std::string target;
    PathKind kind;
    const char* file; // the page file's name, for page_file
};

// A query after a page's path doesn't change the file, but it counts towards the length:
// "/?token=" plus console_target_limit letters is too long although its path is only "/". A
// percent escape in the path is refused even where decoding would give a real name, as in
// "/console%2ejs". The row with an embedded NUL gives its length, 16, because a plain literal
// would end after "/console.js".
const PathCase path_cases[] = {
    {"/", PathKind::page_file, "index.html"},
    {"/?token=abc", PathKind::page_file, "index.html"},
    {"/?token=a..b", PathKind::page_file, "index.html"}, // the query is no path
    {"/index.html", PathKind::page_file, "index.html"},
    {"/console.js", PathKind::page_file, "console.js"},
    {"/console.css", PathKind::page_file, "console.css"},
    {"/console.css?v=2", PathKind::page_file, "console.css"},
    {"/api/state", PathKind::api, nullptr},
    {"/api/events?token=x", PathKind::api, nullptr},
    {"/api/anything", PathKind::api, nullptr},
    {"/api", PathKind::not_found, nullptr},
    {"/console.JS", PathKind::not_found, nullptr},
    {"/console.js/", PathKind::not_found, nullptr},
    {"//console.js", PathKind::not_found, nullptr},
    {"console.js", PathKind::not_found, nullptr},
    {"/favicon.ico", PathKind::not_found, nullptr},
    {"/config.toml", PathKind::not_found, nullptr},
    {"/page/index.html", PathKind::not_found, nullptr},
    {"", PathKind::not_found, nullptr},
    {"*", PathKind::not_found, nullptr},
    {"/../config.toml", PathKind::bad_path, nullptr},
    {"/..", PathKind::bad_path, nullptr},
    {"/api/../console.js", PathKind::bad_path, nullptr},
    {"/%2e%2e/config.toml", PathKind::bad_path, nullptr},
    {"/%2E%2E/config.toml", PathKind::bad_path, nullptr},
    {"/.%2e/x", PathKind::bad_path, nullptr},
    {"/console%2ejs", PathKind::bad_path, nullptr},
    {"/x%2fy", PathKind::bad_path, nullptr},
    {"/x%2Fy", PathKind::bad_path, nullptr},
    {"/x%5cy", PathKind::bad_path, nullptr},
    {"/x\\y", PathKind::bad_path, nullptr},
    {"/%252e%252e/x", PathKind::bad_path, nullptr},
    {"/console.js%00", PathKind::bad_path, nullptr},
    {std::string("/console.js\0.png", 16), PathKind::bad_path, nullptr},
    {"/" + std::string(2040, 'a'), PathKind::not_found, nullptr},
    {"/" + std::string(console_target_limit, 'a'), PathKind::too_long, nullptr},
    {"/?token=" + std::string(console_target_limit, 'a'), PathKind::too_long, nullptr},
};

TEST(ConsolePaths, EveryTargetMapsToAFileTheApiOrARefusal)
{
    const auto files = console_page_files();
    for (const PathCase& path : path_cases) {
        // Cut to 60 characters so that a failure in one of the long rows stays readable.
        SCOPED_TRACE(path.target.substr(0, 60));
        const PathVerdict verdict = map_console_path(path.target);
        EXPECT_EQ(verdict.kind, path.kind);
        // A wrong kind has already been reported above; the index means something only when both
        // sides say page_file.
        if (path.kind == PathKind::page_file && verdict.kind == PathKind::page_file) {
            // Fatal checks, because the next line indexes the files with this number.
            ASSERT_GE(verdict.file, 0);
            ASSERT_LT(static_cast<size_t>(verdict.file), files.size());
            EXPECT_EQ(files[static_cast<size_t>(verdict.file)].name, path.file);
        }
    }
}

std::string source_file(const std::string& name)
{
    // Binary mode keeps line endings as they are on disk, which the byte comparison needs. A file
    // that can't be opened gives an empty string.
    std::ifstream file(std::string(ZARMUN_CONSOLE_PAGE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The files are embedded whole, byte for byte as in the source tree, each
// with its type.
TEST(ConsolePaths, ThePageHasItsThreeFilesEmbedded)
{
    const auto files = console_page_files();
    // Fatal, because the loop below uses an index into the files to read the expected table, which
    // has three entries.
    ASSERT_EQ(files.size(), 3u);
    const struct {
        const char* name;
        const char* type;
    } expected[] = {{"index.html", "text/html; charset=utf-8"},
                    {"console.js", "text/javascript; charset=utf-8"},
                    {"console.css", "text/css; charset=utf-8"}};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(files[i].name, expected[i].name);
        EXPECT_EQ(files[i].contentType, expected[i].type);
        const std::string source = source_file(expected[i].name);
        // A source that could not be read is empty too, and would otherwise match an empty
        // embedded file.
        EXPECT_FALSE(source.empty());
        EXPECT_EQ(files[i].bytes, source);
    }
}

} // namespace
