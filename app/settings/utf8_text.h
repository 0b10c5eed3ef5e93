#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF and
// no sequence cut short. Returns the offset of the byte where the first
// ill-formed sequence starts, or nothing when all of `text` is UTF-8.
std::optional<size_t> first_invalid_utf8_byte(std::string_view text);
