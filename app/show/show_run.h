#pragma once

#include "app/settings/command_line.h"

// A show: the window, the music, the lights and one frame per main-loop
// iteration until Escape, a stop request, the window's close or the end of
// the production (in a loop, the start again). Returns the exit status.
int play_show(const CommandLine& line);
