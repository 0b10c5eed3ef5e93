/*
 * Does the redirection through the Windows C runtime's descriptor calls.
 */
#include "tests/support/standard_output.h"

#include <cstdio>
#include <io.h>

void send_standard_output_to_error()
{
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));
}
