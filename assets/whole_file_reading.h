#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one way the program and the tools read a file whole. It is read in
// pieces rather than by a size from the file system, which a pipe or a
// device does not have, and never past `mostBytes`. Callers put the outcome
// in their own words.

enum class FileReadFailure {
    none,
    cannot_open,
    cannot_read,
    too_long, // more than mostBytes
};

struct FileRead {
    FileReadFailure failure = FileReadFailure::none;
    int systemError = 0; // errno of a failed open or read
};

// On success `bytes` holds the file; on failure it is left as it was.
FileRead read_whole_file(const std::string& path, size_t mostBytes, std::vector<uint8_t>& bytes);
