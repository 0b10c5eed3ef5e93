/*
 * Asks the C runtime whether stdout's descriptor is a character device.
 */
#include "app/platform/terminal.h"

#include <cstdio>
#include <io.h>

bool standard_output_is_terminal()
{
    return _isatty(_fileno(stdout)) != 0;
}
