/*
 * Moves whole files between disk and byte vectors in binary mode, so no newline translation alters
 * the bytes.
 */
#include "assets/asset_file_io.h"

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

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error is caught by the test below.
    file.close();
    return !file.fail();
}
