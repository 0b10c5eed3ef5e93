/*
 * Settles the process's exit status: a text-only run ends with the status its parsed line carries,
 * a production that cannot be entered gives 1, and otherwise the chosen mode's return value is
 * passed on.
 */
#include "app/settings/command_line.h"
#include "app/platform/heap_reuse.h"
#include "app/render/render_run.h"
#include "app/settings/production_place.h"
#include "app/show/show_run.h"
#include "app/check/check_run.h"
#include "app/platform/stop_signals.h"

#include <cstdio>
#include <filesystem>

// Parses the command line, finds the production and hands the run to its mode.
int main(int argc, char** argv)
{
    keep_large_blocks_in_the_heap();
    watch_stop_signals();
    CommandLine line = parse_command_line(argc, argv);
    // Handled before the production is looked for, so the text comes out even where there is none.
    if (line.mode == RunMode::print_and_end) {
        std::fputs(line.text.c_str(), line.textIsError ? stderr : stdout);
        return line.status;
    }
    // With an error_code, current_path returns an empty path on failure instead of throwing.
    std::error_code noFolder;
    ProductionPlace place = locate_production({.productionOption = line.production,
                                               .configOption = line.config,
                                               .workingFolder = std::filesystem::current_path(noFolder).string(),
                                               .root = root_from_environment()});
    // Both go in by address, so the steps below must use them as this call leaves them.
    if (const std::string problem = enter_production(&place, &line); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    if (!place.asToday) {
        std::printf("%s\n", place_line(place).c_str());
    }
    switch (line.mode) {
    case RunMode::show:
        return play_show(line);
    case RunMode::render_video:
    case RunMode::render_still:
        return run_render(line);
    case RunMode::check:
        return run_check(line);
    // Already returned above.
    case RunMode::print_and_end:
        break;
    }
    return 1;
}
