// track-dump <file.track>
// Prints the keys of a track file as text; says what is wrong with a file
// that is short, too long or out of order, and then ends with status 1.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/track-compiler/track_dump.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: track-dump <file.track>\n";
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file) {
        std::cerr << path << ": cannot read the file\n";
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
