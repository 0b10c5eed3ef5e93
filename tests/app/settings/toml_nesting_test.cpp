/*
 * Checks that first_bracket_nested_beyond returns the position of the first opening bracket deeper
 * than a limit, or nothing. The case table runs with a limit of 3; the last test uses 64 on a long
 * generated text. Square brackets and braces share one depth count, and those inside strings and
 * comments are left out.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/settings/toml_nesting.h"

namespace {

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

struct NestingCase {
    const char* name;
    std::string text;
    // Zero-based offset into text: in one_beyond the opening brackets stand at 4 to 7, and the
    // fourth, at 7, exceeds the limit.
    std::optional<size_t> first_too_deep; // with a limit of 3
};

void PrintTo(const NestingCase& c, std::ostream* out)
{
    *out << c.name;
}

const NestingCase cases[] = {
    {"flat_settings", "[window]\nwidth = 1\n[[points]]\nx = [1, [2, 3]]\n", std::nullopt},
    {"at_the_limit", "a = [[[1]]]\n", std::nullopt},
    {"one_beyond", "a = [[[[1]]]]\n", 7},
    {"inline_tables_count_too", "a = {b = [{c = 1}]}\nd = [{e = [1]}]\n", std::nullopt},
    {"mixed_beyond", "a = {b = [{c = [1]}]}\n", 15},
    {"closed_brackets_free_their_level", "a = [[[1]]]\nb = [[[2]]]\nc = [[[3]]]\n", std::nullopt},
    {"brackets_in_strings_and_comments",
     "a = \"[[[[\" # [[[[\nb = '{{{{'\nc = \"\"\"\n[[[[\n\"\"\"\nd = '''[[[[\n'''\ne = \"\\\"[[[[\"\n", std::nullopt},
    {"unterminated_string_ends_at_its_line", "a = \"[[[[\nb = [[[[1]]]]\n", 17},
    {"brackets_after_a_comment_line", "# {{{{\na = [[[[1]]]]\n", 14},
};

class TomlNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(TomlNesting, FindsTheFirstBracketTooDeep)
{
    EXPECT_EQ(first_bracket_nested_beyond(GetParam().text, 3), GetParam().first_too_deep);
}

INSTANTIATE_TEST_SUITE_P(Texts, TomlNesting, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A few kilobytes of brackets ran the TOML library out of stack.
TEST(TomlNestingDepth, TwentyThousandLevelsStopAtTheLimit)
{
    const std::string text = "x = " + repeated("[", 20000) + repeated("]", 20000) + "\n";
    // The 4 characters before the brackets take offsets 0 to 3 and the 64 allowed brackets 4 to
    // 67, so the first refused is at 68.
    EXPECT_EQ(first_bracket_nested_beyond(text, 64), 4u + 64u);
}

} // namespace
