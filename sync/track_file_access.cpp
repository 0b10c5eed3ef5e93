/*
 * Turns the kind found at a path into the words that follow the file's name in a message. The
 * switch has no default, so compilers that check enumerations can point out a kind without words.
 */
#include "sync/track_file_access.h"

const char* track_file_kind_text(TrackFileKind kind)
{
    switch (kind) {
    case TrackFileKind::missing:
        return "it is not there";
    case TrackFileKind::regular:
        return "it is a regular file";
    case TrackFileKind::folder:
        return "it is a folder, not a file";
    case TrackFileKind::fifo:
        return "it is a FIFO (named pipe), not a regular file";
    case TrackFileKind::device:
        return "it is a device, not a regular file";
    case TrackFileKind::other:
        return "it is not a regular file";
    case TrackFileKind::unopenable:
        return "it cannot be opened";
    }
    // Reached only by a value outside the enumerators.
    return "it is not a regular file";
}
