#pragma once

#include <string>

// Times given on the command line, checked against the production's length:
// the show's --from and a render's times alike.

// Empty when `seconds` lies within the production (0 to its end); otherwise
// one line naming the option.
std::string production_time_problem(const char* option, double seconds);

// The shortest text that reads back as the same number, so a message never
// shows a refused time as one that would be taken (122.0000001 as 122).
std::string seconds_text(double seconds);
