/*
 * Decides which failed sends deserve a line, and when a recovery does, from the record the caller
 * keeps.
 */
#include "lights/send_failures.h"

#include <algorithm>

bool note_failed_send(SendFailures& failures, int error)
{
    ++failures.failed_in_a_row;
    const auto said_end = failures.said.begin() + failures.said_count;
    if (std::find(failures.said.begin(), said_end, error) != said_end || failures.said_count == failures.said.size())
        return false;
    failures.said[failures.said_count++] = error;
    failures.said_in_this_row = true;
    return true;
}

long note_sent(SendFailures& failures)
{
    // Read before the reset below. The count includes silent failures: three already-said errors
    // followed by a new one give 4.
    const long failed = failures.said_in_this_row ? failures.failed_in_a_row : 0;
    failures.failed_in_a_row = 0;
    failures.said_in_this_row = false;
    return failed;
}
