/*
 * Turns argv into a CommandLine and reports a bad one by returning a result that prints and ends,
 * not by throwing the parser's error on. CLI11 splits the arguments, fills the variables bound to
 * the options and enforces most rules on which options go together. Numbers, the console's address
 * and its token arrive as text and are then read by the helpers here, which return an empty string
 * on success or else the message for the user. The first message stops the later reads, and the
 * half-filled CommandLine is dropped for a fresh one.
 */
#include "app/settings/command_line.h"

#include "app/settings/decimal_text.h"
#include "app/settings/production_time.h"
#include "app/settings/version.h"

#include <CLI/CLI.hpp>

#include <regex>
#include <utility>

namespace {

// ZARMUN_SITE_SETTINGS must be a macro for a string literal, because it is joined to its
// neighbours at compile time, here and in the help of --config.
constexpr const char* description =
    "Zar Mun: a real-time audiovisual production. Started in the production folder with no options, it plays "
    "the show; --from, --rehearse and --loop change where it starts, what the keys do and whether it ends; "
    "--render and --still make a video file or a picture of it instead, with no display needed; --check "
    "checks the machine and the production before a show. Started elsewhere, it plays the installed "
    "production with the settings in " ZARMUN_SITE_SETTINGS ".";

// Starts from a new CommandLine, so nothing read before the refusal reaches the caller. `why` is a
// phrase without a final stop or newline, since the hint about --help is put right after it.
CommandLine refused(const std::string& why)
{
    CommandLine line;
    line.mode = RunMode::print_and_end;
    line.text = "zarmun: " + why + " (zarmun --help lists the options)\n";
    line.textIsError = true;
    line.status = usage_status;
    return line;
}

// `wanted` brings its own article, as in: --fps: "2.5" is not a whole decimal number. Blank text
// gets its own message because quoting it would show nothing. A number too large for its type gets
// the same message as a malformed one.
std::string number_problem(const std::string& option, const std::string& text, const char* wanted)
{
    if (trimmed(text).empty()) {
        return option + ": the value is empty; " + wanted + " is needed";
    }
    return option + ": \"" + text + "\" is not " + wanted;
}

// Empty when `text` is a decimal number of seconds, put in *seconds.
std::string read_seconds(const std::string& option, const std::string& text, double* seconds)
{
    return read_decimal(text, seconds) ? std::string() : number_problem(option, text, "a decimal number of seconds");
}

// Empty when `text` is a decimal whole number that an int holds.
std::string read_whole_number(const std::string& option, const std::string& text, int* number)
{
    return read_whole_decimal(text, number) ? std::string() : number_problem(option, text, "a whole decimal number");
}

// Empty when `text` is [ADDRESS:]PORT with a dotted IPv4 address and a port
// of 1..65535, put in *listen.
std::string read_console_address(const std::string& text, ConsoleListen* listen)
{
    static const std::regex form(R"(^(([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3}):)?([0-9]{1,5})$)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) {
        return "--console: \"" + text + "\" is not [ADDRESS:]PORT with a dotted IPv4 address";
    }
    // Groups 2 to 5 are the four address bytes and group 6 is the port. The form lets a byte be as
    // large as 999, so 300 is caught here. With a port alone, group 1 is unmatched and the loop
    // does not run. At most three digits a byte and five for the port keep std::stoi from
    // overflowing.
    for (size_t byte = 2; byte <= 5 && parts[1].matched; ++byte) {
        if (std::stoi(parts[byte].str()) > 255) {
            return "--console: \"" + parts[1].str().substr(0, parts[1].length() - 1) + "\" is not an IPv4 address";
        }
    }
    // Group 1 includes the colon, hence the length less one. A port alone listens on the loopback
    // address.
    listen->address = parts[1].matched ? parts[1].str().substr(0, parts[1].length() - 1) : "127.0.0.1";
    listen->port = std::stoi(parts[6].str());
    if (listen->port < 1 || listen->port > 65535) {
        return "--console: port " + parts[6].str() + " is outside 1..65535";
    }
    return {};
}

// A token travels in URLs: letters, digits and - . _ ~ only, and not too
// long for a request line.
std::string console_token_problem(const std::string& token)
{
    // The whole token must match, so an empty one is refused; an empty ConsoleListen::token means
    // that none was given. The hyphen stands last in the brackets to be taken as itself, not as a
    // range.
    static const std::regex form(R"(^[A-Za-z0-9._~-]{1,256}$)");
    if (std::regex_match(token, form)) {
        return {};
    }
    return "--console-token: 1 to 256 letters, digits, '-', '.', '_' or '~' are needed";
}

// Status 0 and standard output come from the defaults of CommandLine, which is what sets this
// apart from refused().
CommandLine printed(std::string text)
{
    CommandLine line;
    line.mode = RunMode::print_and_end;
    line.text = std::move(text);
    return line;
}

} // namespace

// Works in order: declare the options, declare which exclude or need others, parse, choose the
// mode, then convert the texts. The options write into `line` and the local strings by reference,
// so these have to live until app.parse() is done.
CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    // Numbers are taken as text and read by our own strict rules below.
    std::pair<std::string, std::string> still;
    std::string fps;
    std::string from;
    std::string to;

    CLI::App app{description, "zarmun"};
    app.set_version_flag("--version", std::string("zarmun ") + zarmun_version, "Print the version and end");
    CLI::Option* render = app.add_option("--render", line.outputPath,
                                         "Render the production to a video file (H.264 and AAC in MP4) instead "
                                         "of playing it")
                              ->type_name("FILE.mp4");
    CLI::Option* stillOption =
        app.add_option("--still", still, "Render the one frame at that production time to a PNG picture")
            ->type_name("SECONDS FILE.png");
    // needs() works one way: --fps without --render is refused, while --render alone is fine and
    // leaves line.fps empty.
    CLI::Option* fpsOption =
        app.add_option("--fps", fps, "Frames per second of the video (default 60)")->type_name("N")->needs(render);
    CLI::Option* size =
        app.add_option("--size", line.size, "Size of the picture in pixels (default: the window size in config.toml)")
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
    CLI::Option* loop = app.add_flag("--loop", line.loop,
                                     "Play the show again from the start at its end, "
                                     "until Escape, a stop signal or the window's close");
    CLI::Option* fullscreen = app.add_flag("--fullscreen", line.fullscreen,
                                           "Full screen at the window size in the settings, whatever "
                                           "window.fullscreen says (an installation's start)");
    std::string console;
    CLI::Option* consoleOption =
        app.add_option("--console", console,
                       "Serve the show's console page (the stage's lamps, the tracks' timeline and, with "
                       "--rehearse, the transport) at ADDRESS (default 127.0.0.1) and PORT")
            ->type_name("[ADDRESS:]PORT");
    std::string token;
    CLI::Option* tokenOption =
        app.add_option("--console-token", token,
                       "The token the console asks for (made up at random when ADDRESS is not a loopback address)")
            ->type_name("TOKEN")
            ->needs(consoleOption);
    app.add_option("--production", line.production,
                   "Play the production in DIR (default: the working folder when it holds one, else the "
                   "installed production)")
        ->type_name("DIR");
    app.add_option(
           "--config", line.config,
           "Read the settings from FILE (default: config.toml in the production folder, else " ZARMUN_SITE_SETTINGS ")")
        ->type_name("FILE");
    bool checkAsked = false;
    CLI::Option* check = app.add_flag("--check", checkAsked,
                                      "Check the Vulkan device, the display, the sound device, the lights and every "
                                      "production file, one line each, without opening the show; status 0 when all "
                                      "pass");
    // excludes() holds in both directions, so each pair is declared once, whichever option comes
    // first on the command line.
    render->excludes(stillOption);
    // A still is one moment, given with --still itself.
    fromOption->excludes(stillOption);
    for (CLI::Option* showOnly : {rehearse, loop, consoleOption, fullscreen}) {
        showOnly->excludes(render)->excludes(stillOption);
    }
    // The options missing from this list are partly covered elsewhere: --fps and --to need
    // --render, --console-token needs --console, and --size and --lights-strip are refused below
    // when nothing is rendered.
    for (CLI::Option* notChecked : {render, stillOption, rehearse, loop, consoleOption, fromOption}) {
        check->excludes(notChecked);
    }

    // CallForHelp and CallForVersion derive from ParseError, so they must be caught before it;
    // otherwise --help would come out as a refused command line with status 64.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printed(app.help());
    } catch (const CLI::CallForVersion& version) {
        // what() is the text given to set_version_flag, which has no newline of its own.
        return printed(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& error) {
        return refused(error.what());
    }

    const bool rendering = render->count() > 0 || stillOption->count() > 0;
    // Either of two options will do here. needs() on both would ask for --render and --still
    // together, which exclude each other, so the rule is checked by hand.
    for (const CLI::Option* option : {size, strip}) {
        if (option->count() > 0 && !rendering) {
            return refused(option->get_name() + " goes with --render or --still");
        }
    }
    std::string problem;
    // At most one of the three can be present, given the exclusions above, so the order of these
    // tests does not matter. With none of them the mode stays RunMode::show.
    if (check->count() > 0) {
        line.mode = RunMode::check;
    } else if (render->count() > 0) {
        line.mode = RunMode::render_video;
    } else if (stillOption->count() > 0) {
        line.mode = RunMode::render_still;
        problem = read_seconds("--still", still.first, &line.stillSeconds);
        // --render has its path written to line.outputPath by the parser; --still takes two
        // values, so its path is moved over from the pair.
        line.outputPath = still.second;
    }
    // emplace() makes the optional hold a value only when the option was given, which lets the
    // caller tell a missing --fps from any number. A failed read may leave a useless value there,
    // but then the line is refused.
    if (problem.empty() && fpsOption->count() > 0) {
        problem = read_whole_number("--fps", fps, &line.fps.emplace());
    }
    if (problem.empty() && fromOption->count() > 0) {
        problem = read_seconds("--from", from, &line.from.emplace());
    }
    if (problem.empty() && toOption->count() > 0) {
        problem = read_seconds("--to", to, &line.to.emplace());
    }
    if (problem.empty() && consoleOption->count() > 0) {
        problem = read_console_address(console, &line.console.emplace());
    }
    // Has to follow the console's block, which creates line.console. --console-token needs
    // --console, and a bad console address leaves `problem` set, so line.console holds a value
    // whenever this is reached.
    if (problem.empty() && tokenOption->count() > 0) {
        problem = console_token_problem(token);
        line.console->token = token;
    }
    // Only a show's start is checked against the production's time here; with --render, --from has
    // been checked just as a number.
    if (problem.empty() && line.mode == RunMode::show && line.from) {
        problem = production_time_problem("--from", *line.from);
    }
    if (!problem.empty()) {
        return refused(problem);
    }
    return line;
}
