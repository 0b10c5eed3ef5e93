/*
 * Classifies a path with stat and opens regular files as stdio streams. Both routes share the same
 * mapping from system results to facts, and opening replaces the facts of the first look with
 * those of the descriptor.
 */
#include "sync/track_file_access.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TrackFileFacts facts_of(const struct stat& status)
{
    TrackFileFacts facts;
    // Size and time are filled in for regular files only; for other kinds they stay 0, so they do
    // not count when facts are compared.
    if (S_ISREG(status.st_mode)) {
        facts.kind = TrackFileKind::regular;
        facts.size = uint64_t(status.st_size);
        // Widened before multiplying: 2 s and 5 ns give 2000000005.
        facts.modified_ns = int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    } else if (S_ISDIR(status.st_mode)) {
        facts.kind = TrackFileKind::folder;
    } else if (S_ISFIFO(status.st_mode)) {
        facts.kind = TrackFileKind::fifo;
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        facts.kind = TrackFileKind::device;
    } else {
        facts.kind = TrackFileKind::other;
    }
    return facts;
}

TrackFileFacts facts_of_error(int error)
{
    TrackFileFacts facts;
    // ENOTDIR means that a part of the path is itself a file, so nothing can lie beneath it.
    facts.kind = error == ENOENT || error == ENOTDIR ? TrackFileKind::missing : TrackFileKind::unopenable;
    return facts;
}

} // namespace

TrackFileFacts look_at_track_file(const char* path)
{
    struct stat status {};
    if (stat(path, &status) != 0)
        return facts_of_error(errno);
    return facts_of(status);
}

void* open_regular_track_file(const char* path, TrackFileFacts& facts)
{
    facts = look_at_track_file(path);
    if (facts.kind != TrackFileKind::regular)
        return nullptr;
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
    // descriptor out of programs started later.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        facts = facts_of_error(errno);
        return nullptr;
    }
    struct stat status {};
    facts = fstat(descriptor, &status) == 0 ? facts_of(status) : facts_of_error(errno);
    if (facts.kind != TrackFileKind::regular) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (!file) {
        // A failed fdopen leaves the descriptor with the caller; after success, closing the stream
        // closes it.
        close(descriptor);
        facts.kind = TrackFileKind::unopenable;
    }
    return file;
}
