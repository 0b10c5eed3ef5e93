#include "app/settings/toml_nesting.h"

namespace {

bool starts_with_at(std::string_view text, size_t at, std::string_view prefix)
{
    return text.substr(at, prefix.size()) == prefix;
}

// Offset just past a string that opens at `at`: basic ("...", with escapes)
// or literal ('...'), single-line or multi-line (tripled quotes). An
// unterminated string runs to the end of its line, or of the text.
size_t skip_string(std::string_view text, size_t at)
{
    const char quote = text[at];
    const std::string_view tripled = quote == '"' ? "\"\"\"" : "'''";
    const bool multiline = starts_with_at(text, at, tripled);
    size_t i = at + (multiline ? 3 : 1);
    while (i < text.size()) {
        if (quote == '"' && text[i] == '\\') {
            i += 2;
        } else if (multiline ? starts_with_at(text, i, tripled) : text[i] == quote) {
            return i + (multiline ? 3 : 1);
        } else if (!multiline && text[i] == '\n') {
            return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

size_t skip_comment(std::string_view text, size_t at)
{
    const size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
}

} // namespace

std::optional<size_t> first_bracket_nested_beyond(std::string_view text, int limit)
{
    int depth = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = skip_string(text, i);
            continue;
        }
        if (c == '#') {
            i = skip_comment(text, i);
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > limit) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        ++i;
    }
    return std::nullopt;
}
