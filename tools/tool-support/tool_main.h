#pragma once

// Runs a tool's body and stands behind it: whatever escapes (an exception of
// any kind, memory running out) ends the tool with one line on standard
// error, "<tool>: <what went wrong>", and status 1 instead of an abort.
int run_tool(const char* tool, int (*body)(int argc, char** argv), int argc, char** argv);
