/*
 * Checks that first_invalid_utf8_byte gives the offset where the first ill-formed sequence begins,
 * or nothing when the whole text is UTF-8. The rows of one table feed a single test body, so a new
 * case needs only a new row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app/settings/utf8_text.h"

namespace {

using namespace std::string_view_literals;

struct Utf8Case {
    const char* name;
    std::string_view text;
    // Counts bytes, not characters, and points at the start of the broken sequence rather than the
    // byte that breaks it: 2 for "ok\xed\xa0\x80", though \xa0 is what rules it out.
    std::optional<size_t> first_invalid; // nothing: all of it is UTF-8
};

// Test names show the case, not its bytes.
void PrintTo(const Utf8Case& c, std::ostream* out)
{
    *out << c.name;
}

// The sv suffix keeps the length of each literal; without it the text "Zar\0Mun" would end at its
// NUL.
const Utf8Case cases[] = {
    {"empty", ""sv, std::nullopt},
    {"ascii_with_nul", "Zar\0Mun"sv, std::nullopt},
    {"two_three_and_four_byte_forms", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"sv, std::nullopt},
    {"edges_of_the_ranges", "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"sv,
     std::nullopt},
    {"overlong_two_bytes", "ab\xc0\xaf"sv, 2},
    {"overlong_two_bytes_c1", "\xc1\xbf"sv, 0},
    {"overlong_three_bytes", "x\xe0\x9f\xbf"sv, 1},
    {"overlong_four_bytes", "\xf0\x8f\xbf\xbf"sv, 0},
    {"high_surrogate", "ok\xed\xa0\x80"sv, 2},
    {"low_surrogate", "\xed\xbf\xbf"sv, 0},
    {"above_u10ffff_after_f4", "\xf4\x90\x80\x80"sv, 0},
    {"above_u10ffff_lead_f5", "a\xf5\x80\x80\x80"sv, 1},
    {"never_a_byte_ff", "\xc3\xa9\xff"sv, 2},
    {"truncated_at_end_three_bytes", "abc\xe2\x82"sv, 3},
    {"truncated_at_end_four_bytes", "\xf0\x9f\x8e"sv, 0},
    {"truncated_at_end_lead_alone", "\xc3"sv, 0},
    {"stray_continuation", "a\x80"sv, 1},
    {"continuation_after_a_complete_sequence", "\xc3\xa9\xa9"sv, 2},
    {"sequence_broken_by_ascii", "\xe2\x28\xa1"sv, 0},
};

class Utf8Text : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Text, FindsTheFirstIllFormedSequence)
{
    EXPECT_EQ(first_invalid_utf8_byte(GetParam().text), GetParam().first_invalid);
}

// GoogleTest accepts only unique names of letters, digits and underscores here, which binds the
// name of each row.
INSTANTIATE_TEST_SUITE_P(Texts, Utf8Text, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
