/*
 * Captures the line that show_rehearsal_status() prints for one fixed frame and checks its text
 * without a DMX output, with a connected one, and with one that is off while paused.
 */
#include <gtest/gtest.h>

#include "app/rehearsal/rehearsal_status.h"
#include "tests/support/standard_output.h"

namespace {

// The line written to a log (not a terminal) for one frame at 12.5 s.
std::string status_line(DmxState dmx, bool paused)
{
    RehearsalStatus status; // never shown yet: this frame's line is due
    return printed_while([&] { show_rehearsal_status(status, 12.5, {1.0f, 2.5f, 0.0f, 3.0f}, paused, dmx); });
}

TEST(RehearsalStatus, SaysWhetherTheDmxOutputIsOnOnlyWhenThereIsOne)
{
    const std::string without = status_line(DmxState::unused, false);
    // The row is ten times the seconds here: 12.5 s gives 125.0.
    EXPECT_NE(without.find("   12.50 s  row   125.0  front  1.00  back  2.50  left  0.00  right  3.00"),
              std::string::npos)
        << without;
    EXPECT_EQ(without.find("DMX"), std::string::npos) << without;
    EXPECT_EQ(without.back(), '\n');

    const std::string on = status_line(DmxState::connected, false);
    EXPECT_NE(on.find("fps  DMX on"), std::string::npos) << on;
    const std::string off = status_line(DmxState::off, true);
    EXPECT_NE(off.find("fps  DMX off  paused\n"), std::string::npos) << off;
    // Both strings are 8 characters long and cancel out, so the two lines must be equally long,
    // the shorter "on" included.
    EXPECT_EQ(on.size(), off.size() - std::string("  paused").size() + std::string("        ").size())
        << "the line keeps its width, so a terminal's line is rewritten whole";
}

} // namespace
