#pragma once

// Whether standard output goes to a terminal, where a progress line can be
// rewritten in place, rather than to a file or a pipe.
bool standard_output_is_terminal();
