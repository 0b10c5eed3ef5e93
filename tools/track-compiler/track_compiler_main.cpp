// track-compiler <choreography.txt> <output-dir>
// Writes sync_<name>.track for every track of the choreography, each inside
// the output folder, or reports every mistake as "<file>:<line>: <what>" and
// writes nothing.
#include <iostream>

#include "tools/tool-support/input_file.h"
#include "tools/tool-support/tool_main.h"
#include "tools/track-compiler/choreography_parser.h"
#include "tools/track-compiler/choreography_writer.h"

namespace {

// Prints each error as "<file>:<line>: <what>"; true when there were none.
bool none_reported(const std::string& source_path, const std::vector<ChoreographyError>& errors)
{
    for (const ChoreographyError& error : errors)
        std::cerr << source_path << ":" << error.line << ": " << error.message << "\n";
    return errors.empty();
}

int compile(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: track-compiler <choreography.txt> <output-dir>\n";
        return 2;
    }
    const std::string source_path = argv[1];
    std::vector<unsigned char> bytes;
    std::string reason;
    if (!read_input_file(source_path, longest_choreography, bytes, reason)) {
        std::cerr << source_path << ": cannot read the choreography: " << reason << "\n";
        return 1;
    }

    const Choreography choreography = parse_choreography({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!none_reported(source_path, choreography.errors) ||
        !none_reported(source_path, find_tracks_leaving_folder(choreography, argv[2])))
        return 1;

    std::string write_error;
    if (!write_choreography(choreography, argv[2], write_error)) {
        std::cerr << write_error << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("track-compiler", compile, argc, argv);
}
