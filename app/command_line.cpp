/*
 * Turns the program's arguments into one CommandLine value. The options are declared on a CLI11
 * parser that writes some results straight into that value and others into locals, which are
 * copied over only when their option was given. CLI11 enforces the simple pairings through needs
 * and excludes, and the checks after parsing cover the rules those cannot express. Help, version
 * and refusals come back as a CommandLine too, holding text to print, so the caller handles them
 * like any other mode.
 */
#include "app/command_line.h"

#include "app/render_settings.h"
#include "app/version.h"

#include <CLI/CLI.hpp>

#include <utility>

namespace {

constexpr const char* description =
    "Zar Mun: a real-time audiovisual production. Started in the production folder with no options, it plays "
    "the show; --from, --rehearse and --loop change where it starts, what the keys do and whether it ends; "
    "--render and --still make a video file or a picture of it instead, with no display needed.";

// Marks the text as an error and sets the usage status, which is what sets a refusal apart from
// the text made by printed().
CommandLine refused(const std::string& why)
{
    CommandLine line;
    line.mode = RunMode::print_and_end;
    line.text = "zarmun: " + why + " (zarmun --help lists the options)\n";
    line.textIsError = true;
    line.status = usage_status;
    return line;
}

CommandLine printed(std::string text)
{
    CommandLine line;
    line.mode = RunMode::print_and_end;
    line.text = std::move(text);
    return line;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    // CLI11 fills a pair from two arguments, so "--still 12.5 a.png" gives 12.5 and "a.png".
    std::pair<double, std::string> still;
    // Plain locals, because 0 is a valid time: whether the option was given is asked of its
    // count() after parsing, not read from the number.
    double from = 0.0;
    double to = 0.0;

    CLI::App app{description, "zarmun"};
    app.set_version_flag("--version", std::string("zarmun ") + zarmun_version, "Print the version and end");
    CLI::Option* render = app.add_option("--render", line.outputPath,
                                         "Render the production to a video file (H.264 and AAC in MP4) instead "
                                         "of playing it")
                              ->type_name("FILE.mp4");
    CLI::Option* stillOption =
        app.add_option("--still", still, "Render the one frame at that production time to a PNG picture")
            ->type_name("SECONDS FILE.png");
    app.add_option("--fps", line.fps, "Frames per second of the video (default 60)")
        ->type_name("N")
        ->needs(render);
    CLI::Option* size = app.add_option("--size", line.size,
                                       "Size of the picture in pixels (default: the window size in config.toml)")
                            ->type_name("WIDTHxHEIGHT");
    CLI::Option* fromOption =
        app.add_option("--from", from, "Production time the show, or the video, starts at (default 0)")
            ->type_name("SECONDS");
    CLI::Option* toOption = app.add_option("--to", to, "Production time the video ends at (default 122, the end)")
                                ->type_name("SECONDS")
                                ->needs(render);
    CLI::Option* strip = app.add_flag("--lights-strip", line.lightsStrip,
                                      "Add a band below the picture showing the colours of the 24 stage lights "
                                      "in their groups: front, back, left, right");
    CLI::Option* rehearse =
        app.add_flag("--rehearse", line.rehearse,
                     "Rehearse: Space pauses and resumes, Left / Right seek 5 s, Page Up / Page Down 30 s, "
                     "Home goes back to the start; changed track files are read again while playing");
    CLI::Option* loop = app.add_flag("--loop", line.loop, "Play the show again from the start at its end, "
                                                          "until Escape, a stop signal or the window's close");
    // An exclusion in CLI11 works both ways, so the order of the two options on the command line
    // does not matter.
    render->excludes(stillOption);
    for (CLI::Option* showOnly : {rehearse, loop}) {
        showOnly->excludes(render)->excludes(stillOption);
    }

    // The help and version exceptions derive from ParseError, so their handlers must stay above
    // its handler; otherwise --help would be reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printed(app.help());
    } catch (const CLI::CallForVersion& version) {
        return printed(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        return refused(error.what());
    }

    // Either of two options will do for --size and --lights-strip, while needs() would demand
    // both, so this rule is checked by hand. For example, --lights-strip alone is refused with
    // "--lights-strip goes with --render or --still".
    const bool rendering = render->count() > 0 || stillOption->count() > 0;
    for (const CLI::Option* option : {size, strip}) {
        if (option->count() > 0 && !rendering) {
            return refused(option->get_name() + " goes with --render or --still");
        }
    }
    // At most one branch can apply, since the parser has already refused --render together with
    // --still. The video's path is already in outputPath; the picture's path has to be copied from
    // the pair.
    if (render->count() > 0) {
        line.mode = RunMode::render_video;
    } else if (stillOption->count() > 0) {
        line.mode = RunMode::render_still;
        line.stillSeconds = still.first;
        line.outputPath = still.second;
    }
    if (fromOption->count() > 0) {
        line.from = from;
    }
    // Only a show's start time is checked here; the times of a video or a picture are passed on as
    // given. An empty problem text means that the time is accepted.
    if (line.mode == RunMode::show && line.from) {
        if (std::string problem = production_time_problem("--from", *line.from); !problem.empty()) {
            return refused(problem);
        }
    }
    if (toOption->count() > 0) {
        line.to = to;
    }
    return line;
}
