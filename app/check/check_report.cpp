/*
 * Makes the result lines of a check run, words them, and prints them with a count as the last
 * line. passed and failed fill the same CheckLine, so its text is a finding or a reason according
 * to the flag. print_check_report turns the whole list into the exit status.
 */
#include "app/check/check_report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

CheckLine passed(std::string subject, std::string found)
{
    return {std::move(subject), true, std::move(found)};
}

CheckLine failed(std::string subject, std::string reason)
{
    return {std::move(subject), false, std::move(reason)};
}

std::string check_line_text(const CheckLine& line)
{
    return line.subject + (line.passed ? ": OK, " : ": FAILED, ") + line.text;
}

std::string check_count_text(const CheckLines& lines)
{
    const auto passedCount =
        std::count_if(lines.begin(), lines.end(), [](const CheckLine& line) { return line.passed; });
    const auto failedCount = static_cast<long>(lines.size()) - passedCount;
    // Three lines of which two passed give "2 of 3 checks passed, 1 failed".
    return std::to_string(passedCount) + " of " + std::to_string(lines.size()) + " checks passed" +
           (failedCount == 0 ? "" : ", " + std::to_string(failedCount) + " failed");
}

int print_check_report(const CheckLines& lines)
{
    for (const CheckLine& line : lines) {
        std::printf("%s\n", check_line_text(line).c_str());
    }
    std::printf("%s\n", check_count_text(lines).c_str());
    std::fflush(stdout);
    // An empty list counts as passed: 0 is returned.
    return std::all_of(lines.begin(), lines.end(), [](const CheckLine& line) { return line.passed; }) ? 0 : 1;
}
