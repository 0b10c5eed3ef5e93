/*
 * Asks isatty about the descriptor that stdout currently writes to.
 */
#include "app/platform/terminal.h"

#include <cstdio>
#include <unistd.h>

bool standard_output_is_terminal()
{
    return isatty(fileno(stdout)) != 0;
}
