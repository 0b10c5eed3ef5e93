// track-compiler <choreography.txt> <output-dir>
// Writes sync_<name>.track for every track of the choreography, or reports
// every mistake as "<file>:<line>: <what>" and writes nothing.
#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/track-compiler/choreography_parser.h"
#include "tools/track-compiler/choreography_writer.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: track-compiler <choreography.txt> <output-dir>\n";
        return 2;
    }
    const std::string source_path = argv[1];
    std::ifstream source(source_path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    if (!source) {
        std::cerr << source_path << ": cannot read the choreography\n";
        return 1;
    }

    const Choreography choreography = parse_choreography(text);
    for (const ChoreographyError& error : choreography.errors)
        std::cerr << source_path << ":" << error.line << ": " << error.message << "\n";
    if (!choreography.errors.empty())
        return 1;

    std::string write_error;
    if (!write_choreography(choreography, argv[2], write_error)) {
        std::cerr << write_error << "\n";
        return 1;
    }
    return 0;
}
