/*
 * Redirects standard output to standard error at the descriptor level.
 */
#include "tests/support/standard_output.h"

#include <cstdio>
#include <unistd.h>

void send_standard_output_to_error()
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}
