/*
 * Reads a file in pieces up to a caller's limit, gathering them in a local list that replaces the
 * caller's only on success.
 */
#include "assets/whole_file_reading.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

FileRead read_whole_file(const std::string& path, size_t mostBytes, std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return {FileReadFailure::cannot_open, errno};
    }
    std::vector<uint8_t> read;
    uint8_t piece[65536];
    while (true) {
        const size_t got = std::fread(piece, 1, sizeof piece, file.get());
        // The list never outgrows mostBytes, so the subtraction cannot wrap. With a limit of
        // 100000, 34464 bytes may follow the first 65536.
        if (got > mostBytes - read.size()) {
            return {FileReadFailure::too_long, 0};
        }
        read.insert(read.end(), piece, piece + got);
        // A short piece means either the end or an error; ferror below tells which.
        if (got < sizeof piece) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return {FileReadFailure::cannot_read, errno};
    }
    bytes = std::move(read);
    return {};
}
