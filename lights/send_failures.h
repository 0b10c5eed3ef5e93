#pragma once

#include <array>
#include <cstddef>

// What a sender that keeps trying says about its failed sends: the first
// failure of each kind (error code) in the run, and, after a run of failed
// sends that said something, that sending works again. A network that is
// away for a while, or one that comes and goes, is then told in a few
// lines, never in one a frame. A kind already said passes silently later on.
struct SendFailures {
    // Error codes said so far; a run meets far fewer kinds than this, and
    // one beyond them passes silently.
    std::array<int, 8> said{};
    size_t said_count = 0;
    long failed_in_a_row = 0;      // datagrams failed since the last one sent
    bool said_in_this_row = false; // a failure line was said for this row
};

// Notes one failed send with its error code; true when that code was not
// said before in this run, so it is to be said now.
bool note_failed_send(SendFailures& failures, int error);

// Notes one datagram sent. Returns the number of datagrams failed just
// before it when that row of failures was said (so the return to sending
// is to be said now), otherwise 0.
long note_sent(SendFailures& failures);
