#include "tools/tool-support/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string system_reason(const char* what, int error) { return std::string(what) + " (" + std::strerror(error) + ")"; }

} // namespace

bool read_input_file(const std::string& path, size_t most_bytes, std::vector<unsigned char>& bytes,
                     std::string& reason)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        reason = "it is a folder, not a file";
        return false;
    }
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        reason = system_reason("cannot open it", errno);
        return false;
    }
    // Read in pieces rather than trusting a size from the file system, which
    // a pipe or a device does not have.
    std::vector<unsigned char> read;
    unsigned char piece[65536];
    while (true) {
        const size_t got = std::fread(piece, 1, sizeof piece, file.get());
        if (got > most_bytes - read.size()) {
            reason = "it is longer than the " + std::to_string(most_bytes) + " bytes this tool reads";
            return false;
        }
        read.insert(read.end(), piece, piece + got);
        if (got < sizeof piece)
            break;
    }
    if (std::ferror(file.get())) {
        reason = system_reason("cannot read it", errno);
        return false;
    }
    bytes = std::move(read);
    return true;
}
