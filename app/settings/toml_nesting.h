#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// The TOML library parses nested arrays and inline tables by recursion, so a
// small file of many "[" runs it out of stack. This scan counts the nesting
// of "[" and "{" outside strings and comments (table headers count too) and
// returns the offset of the first bracket deeper than `limit`, or nothing.
std::optional<size_t> first_bracket_nested_beyond(std::string_view text, int limit);
