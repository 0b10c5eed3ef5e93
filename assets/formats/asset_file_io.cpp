/*
 * Loads a whole file as raw bytes; the caller's vector is replaced only after the read has ended
 * without a stream fault.
 */
#include "assets/formats/asset_file_io.h"

#include <fstream>
#include <iterator>

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::vector<uint8_t> contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return false;
    }
    bytes = std::move(contents);
    return true;
}
