#pragma once

// Requests from outside to end the run early, taken like Escape: SIGINT,
// SIGTERM and SIGHUP (its terminal closed) here, Ctrl+C and Ctrl+Break in a
// Windows console.

// Starts watching for them. The first one only marks the request; a second
// one ends the process at once, the operating system's way. A signal that
// was ignored when the program started (a shell's background job) stays
// ignored.
void watch_stop_signals();

// The name of the request received ("SIGTERM", "SIGINT", ...), or null while
// none has come.
const char* stop_request_name();
