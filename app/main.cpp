#include "app/settings/command_line.h"
#include "app/platform/heap_reuse.h"
#include "app/render/render_run.h"
#include "app/show/show_run.h"
#include "app/platform/stop_signals.h"

#include <cstdio>

// Parses the command line and hands the run to its mode.
int main(int argc, char** argv)
{
    keep_large_blocks_in_the_heap();
    watch_stop_signals();
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.mode) {
    case RunMode::show:
        return play_show(line);
    case RunMode::render_video:
    case RunMode::render_still:
        return run_render(line);
    case RunMode::print_and_end:
        std::fputs(line.text.c_str(), line.textIsError ? stderr : stdout);
        return line.status;
    }
    return 1;
}
