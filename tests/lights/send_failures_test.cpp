/*
 * Replays sequences of send outcomes through the failure notes and checks which lines get told.
 * Each table row pairs its outcomes with the expected lines. The helper feeds the outcomes in
 * order to a SendFailures and writes a line whenever note_failed_send returns true or note_sent
 * returns a positive count. The parameterised test compares the whole list, so a missing, extra or
 * misplaced line fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lights/send_failures.h"

namespace {

// One send's outcome: 0 for a datagram sent, otherwise the error code of a
// failed one.
struct FailuresCase {
    const char* name;
    std::vector<int> sends;
    std::vector<std::string> said; // "failed N" or "sending again after N", in order
};

void PrintTo(const FailuresCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> what_is_said(const std::vector<int>& sends)
{
    // A new state for each case: it remembers what was already told, so sharing it would let one
    // case silence another.
    SendFailures failures;
    std::vector<std::string> said;
    for (const int error : sends) {
        if (error != 0) {
            if (note_failed_send(failures, error))
                said.push_back("failed " + std::to_string(error));
        } else if (const long failed = note_sent(failures); failed > 0) {
            said.push_back("sending again after " + std::to_string(failed));
        }
    }
    return said;
}

// The cases need these two to be nonzero and different; the expected lines spell the numbers out,
// so both change together.
constexpr int unreachable = 101;
constexpr int would_block = 11;

// The count includes failures that got no line of their own. In later_outage_of_a_new_kind the
// second outage is 101, 11, 11 and ends with 3, though only 11 is announced there.
const FailuresCase failures_cases[] = {
    {"all_sent", {0, 0, 0}, {}},
    {"one_outage", {0, unreachable, unreachable, unreachable, 0, 0}, {"failed 101", "sending again after 3"}},
    {"failing_to_the_end", {unreachable, unreachable}, {"failed 101"}},
    {"two_kinds_in_one_outage",
     {unreachable, would_block, unreachable, would_block, 0},
     {"failed 101", "failed 11", "sending again after 4"}},
    // A link that comes and goes is told once, not once a frame.
    {"flapping", {would_block, 0, would_block, 0, would_block, 0}, {"failed 11", "sending again after 1"}},
    {"later_outage_of_a_new_kind",
     {unreachable, 0, unreachable, would_block, would_block, 0},
     {"failed 101", "sending again after 1", "failed 11", "sending again after 3"}},
    {"more_kinds_than_are_kept",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0},
     {"failed 1", "failed 2", "failed 3", "failed 4", "failed 5", "failed 6", "failed 7", "failed 8",
      "sending again after 10"}},
};

class SendFailuresSaid : public testing::TestWithParam<FailuresCase> {};

TEST_P(SendFailuresSaid, EachKindOnceAndTheReturnAfterIt)
{
    EXPECT_EQ(what_is_said(GetParam().sends), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(Sends, SendFailuresSaid, testing::ValuesIn(failures_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
