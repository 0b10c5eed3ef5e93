#pragma once

#include "app/settings/production_files.h"

#include <optional>
#include <string>

// What the program was asked to do on its command line. No options: the show.

// Status for a command line the parser refuses (unknown option, missing or
// malformed value, options that do not go together): EX_USAGE of sysexits.
inline constexpr int usage_status = 64;

enum class RunMode {
    show,
    render_video, // --render FILE
    render_still, // --still SECONDS FILE
    check,        // --check: the pre-show check of the machine and the production
    print_and_end // --help, --version or a refused command line: print `text`, end with `status`
};

// Where the show's console listens (--console [ADDRESS:]PORT) and the token
// it asks for (--console-token; empty when none was given).
struct ConsoleListen {
    std::string address; // dotted IPv4
    int port = 0;
    std::string token;
};

struct CommandLine {
    RunMode mode = RunMode::show;
    std::string outputPath;
    double stillSeconds = 0.0;
    std::optional<int> fps;
    std::string size; // WIDTHxHEIGHT as given; empty: not given
    std::optional<double> from;
    std::optional<double> to;
    bool lightsStrip = false;
    std::optional<ConsoleListen> console;
    bool rehearse = false;   // the show with rehearsal keys and live track files
    bool loop = false;       // the show again from the start at its end
    bool fullscreen = false; // full screen whatever the settings say
    std::string production;  // --production DIR; empty: not given
    std::string config;      // --config FILE; empty: not given
    // The settings file to read, once the production is located.
    std::string settingsFile = config_file;
    std::string text;         // for print_and_end, ending in a newline
    bool textIsError = false; // goes to standard error
    int status = 0;
};

CommandLine parse_command_line(int argc, const char* const* argv);
