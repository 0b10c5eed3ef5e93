#pragma once

#include <cstdint>
#include <string>

#include "sync/track_file_access.h"
#include "sync/track_store.h"

// Reading one track file, checked: only a regular file is opened (see
// track_file_access.h), and no more is read than its size holds and the key
// limit allows, so a read never waits and never runs long. Uses no
// process-wide buffer: any one thread may read.

enum class TrackFileVerdict : uint8_t {
    whole,          // exactly the size its key count needs: every key read
    missing,        // nothing at the path
    not_a_file,     // a folder, a FIFO, a device...: not read
    no_count,       // fewer bytes than the key count takes
    negative_count, // not read
    too_many_keys,  // a count above most_track_keys: not read
    wrong_size,     // shorter or longer than its keys need: the whole keys it holds were read
    out_of_memory,  // no room for its keys
};

struct TrackFileRead {
    TrackFileVerdict verdict = TrackFileVerdict::missing;
    TrackFileFacts facts; // of the file as it was opened
    int32_t declared_count = 0;
    TrackKeyArray keys; // null when no key was read
    int32_t key_count = 0;
};

TrackFileRead read_track_file(const TrackFileIo& io, const char* path);

// Why the file was not taken as it is, in a few words ("its key count is
// -1, which is negative"); empty when it was whole or missing.
std::string track_file_problem(const TrackFileRead& read);

// The program's one line about such a file: tracks: "PATH" OUTCOME: PROBLEM
std::string track_file_notice(const std::string& path, const std::string& outcome, const TrackFileRead& read);
