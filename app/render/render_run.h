#pragma once

#include "app/settings/command_line.h"

// The render driver: makes the video or the still the command line asks for,
// started in the production folder like a show, and returns the process's
// exit status (0 done, 1 a bad request, a failure or a stop request, 2 no
// Vulkan driver). Nothing is shown and no lights are sent.
int run_render(const CommandLine& line);
