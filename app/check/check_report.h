#pragma once

#include <string>
#include <vector>

// The pre-show check's findings: one line per check, with OK and what was
// found, or the reason it failed.
struct CheckLine {
    std::string subject; // what was checked: "settings", "shader shaders/stars.vert.spv"
    bool passed = false;
    std::string text; // what was found when passed; the reason otherwise
};

using CheckLines = std::vector<CheckLine>;

CheckLine passed(std::string subject, std::string found);
CheckLine failed(std::string subject, std::string reason);

// "subject: OK, found" or "subject: FAILED, reason".
std::string check_line_text(const CheckLine& line);

// The last line: how many checks passed of how many.
std::string check_count_text(const CheckLines& lines);

// Prints every line and the count; 0 when every check passed, 1 otherwise.
int print_check_report(const CheckLines& lines);
