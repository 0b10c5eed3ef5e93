/*
 * Reads numbers in two steps: a regular expression decides which spellings are accepted, then
 * std::from_chars converts the trimmed text without regard to the locale.
 */
#include "app/settings/decimal_text.h"

#include <charconv>
#include <regex>

namespace {

template <typename Number>
bool parse_decimal(const std::string& text, const std::regex& form, Number* number)
{
    const std::string digits = trimmed(text);
    // Both forms need a digit, so digits[0] below is not read from an empty string.
    if (!std::regex_match(digits, form)) {
        return false;
    }
    // from_chars takes no leading '+'.
    const size_t start = digits[0] == '+' ? 1 : 0;
    const char* end = digits.data() + digits.size();
    const auto [rest, failure] = std::from_chars(digits.data() + start, end, *number);
    // A well-formed number can still fail here: 3000000000 matches the whole-number form but is
    // out of range for a 32-bit int.
    return failure == std::errc() && rest == end;
}

} // namespace

std::string trimmed(const std::string& text)
{
    const char* spaces = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(spaces);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

bool read_decimal(const std::string& text, double* number)
{
    static const std::regex form(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)$)");
    return parse_decimal(text, form, number);
}

bool read_whole_decimal(const std::string& text, int* number)
{
    static const std::regex form(R"(^[+-]?[0-9]+$)");
    return parse_decimal(text, form, number);
}
