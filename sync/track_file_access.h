#pragma once

#include <cstdint>

// What a track file's path leads to, the way the file system tells it:
// through symbolic links, to the file itself. Only a regular file is read;
// opening anything else could wait for ever (a FIFO with no writer) or
// never end (a device).

enum class TrackFileKind : uint8_t {
    missing, // nothing there (or a link to nothing)
    regular, // a file that can be read
    folder,
    fifo,
    device,
    other,      // a socket, say
    unopenable, // there, but the system refuses to look or open (permissions, a loop of links)
};

struct TrackFileFacts {
    TrackFileKind kind = TrackFileKind::missing;
    uint64_t size = 0;       // bytes, of a regular file
    int64_t modified_ns = 0; // last change of the contents, in the system's own nanoseconds

    bool operator==(const TrackFileFacts&) const = default;
};

// Looks at the path without opening it (opening a device may do something).
TrackFileFacts look_at_track_file(const char* path);

// Opens the path for reading only if it leads to a regular file: it is
// looked at first, then opened without waiting (no FIFO can hold the call),
// and the opened file itself is checked again, so a file swapped between
// the look and the open is caught. `facts` tells what was found; the handle
// (a std::FILE*) is null unless it was a regular file.
void* open_regular_track_file(const char* path, TrackFileFacts& facts);

// A few words on a kind that is not read, for a one-line message.
const char* track_file_kind_text(TrackFileKind kind);
