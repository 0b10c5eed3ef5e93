#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Reads a whole input file of at most `most_bytes` bytes. A folder, a file
// that cannot be opened or read, and one longer than the limit (a device
// that never ends, say) give false with `reason` set to a few words for the
// caller's one-line message, such as "it is a folder, not a file".
bool read_input_file(const std::string& path, size_t most_bytes, std::vector<unsigned char>& bytes,
                     std::string& reason);
