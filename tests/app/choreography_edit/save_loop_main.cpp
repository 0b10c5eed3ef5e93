// choreography-save-loop FOLDER: saves the two versions of save_versions.h
// into FOLDER in turn, for ever, writing "saved N" on a line after each, so
// that a test can kill it with SIGKILL in the middle of a save.
#include "tests/app/choreography_edit/save_versions.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: choreography-save-loop FOLDER\n");
        return 2;
    }
    const std::string texts[] = {save_versions::text_of(0), save_versions::text_of(1)};
    const std::vector<TrackToSave> tracks[] = {save_versions::tracks_of(0), save_versions::tracks_of(1)};
    for (unsigned long saves = 1;; ++saves) {
        const int version = int(saves % 2);
        const std::string problem = save_choreography(argv[1], texts[version], tracks[version]);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        std::printf("saved %lu\n", saves);
        std::fflush(stdout);
    }
}
