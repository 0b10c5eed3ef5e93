// track-dump <file.track>
// Prints the keys of a track file as text; says what is wrong with a file
// that is short, too long or out of order, and then ends with status 1.
#include <iostream>
#include <vector>

#include "tools/tool-support/input_file.h"
#include "tools/tool-support/tool_main.h"
#include "tools/track-compiler/track_dump.h"

namespace {

// Nearly twice the largest file the compiler writes (its key limit, 9 bytes
// a key); the text of a dump is about seven times the file.
constexpr size_t longest_track_file = 16 << 20;

int dump(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: track-dump <file.track>\n";
        return 2;
    }
    const std::string path = argv[1];
    std::vector<unsigned char> bytes;
    std::string reason;
    if (!read_input_file(path, longest_track_file, bytes, reason)) {
        std::cerr << path << ": cannot read the file: " << reason << "\n";
        return 1;
    }
    const TrackDump dump = dump_track_bytes(bytes);
    std::cout << dump.text;
    if (!dump.problem.empty()) {
        std::cerr << path << ": " << dump.problem << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("track-dump", dump, argc, argv);
}
