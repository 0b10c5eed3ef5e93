/*
 * Turns the outcome of a whole-file read into true, or into false with a few words on what went
 * wrong, adding the system's own message when opening or reading fails.
 */
#include "tools/tool-support/input_file.h"

#include "assets/whole_file_reading.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string system_reason(const char* what, int error)
{
    return std::string(what) + " (" + std::strerror(error) + ")";
}

} // namespace

bool read_input_file(const std::string& path, size_t most_bytes, std::vector<unsigned char>& bytes, std::string& reason)
{
    // An error in asking counts as "not a folder" and is dropped: the read below then meets the
    // same path and gives the reason.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        reason = "it is a folder, not a file";
        return false;
    }
    const FileRead read = read_whole_file(path, most_bytes, bytes);
    switch (read.failure) {
    case FileReadFailure::none:
        return true;
    case FileReadFailure::cannot_open:
        reason = system_reason("cannot open it", read.systemError);
        break;
    case FileReadFailure::too_long:
        reason = "it is longer than the " + std::to_string(most_bytes) + " bytes this tool reads";
        break;
    case FileReadFailure::cannot_read:
        reason = system_reason("cannot read it", read.systemError);
        break;
    }
    return false;
}
