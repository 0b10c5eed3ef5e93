#pragma once

struct GLFWwindow;

// The keys of a rehearsal, with the window focused: Space pauses and
// resumes, Left / Right seek 5 s back / forward, Page Up / Page Down 30 s,
// Home goes back to the start. They act on the music, and so on the clock,
// the tracks, the title and the lights alike.

// Starts listening on the window.
void listen_for_rehearsal_keys(GLFWwindow* window);

// Carries out what was pressed since the last call; seeks stay within
// 0..end_seconds.
void apply_rehearsal_keys(double end_seconds);

// Moves the music to `seconds` kept within 0..end_seconds: every seek of a
// rehearsal, from its keys or its console, lands as this one does.
void seek_within(double seconds, double end_seconds);
