/*
 * Checks a command-line time against the production's length, both ends included, and writes the
 * numbers for the refusal message.
 */
#include "app/settings/production_time.h"

#include "app/settings/production_files.h"

#include <charconv>

std::string production_time_problem(const char* option, double seconds)
{
    // NaN fails this comparison, so it is refused like any time out of range.
    if (seconds >= 0.0 && seconds <= production_end_seconds) {
        return {};
    }
    return option + std::string(" ") + seconds_text(seconds) + " is outside the production (0 to " +
           seconds_text(production_end_seconds) + " s)";
}

std::string seconds_text(double seconds)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, result.ptr);
}
