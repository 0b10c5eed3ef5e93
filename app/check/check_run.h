#pragma once

#include "app/settings/command_line.h"

// zarmun --check: the crew's check of the machine and the production before
// the doors open, without opening the show. Prints one line per check and
// a count; returns 0 when every check passed, 1 otherwise.
int run_check(const CommandLine& line);
