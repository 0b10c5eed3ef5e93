#include "sync/track_writer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "sync/track_file_format.h"

namespace {

std::vector<unsigned char> track_file_bytes(const std::vector<TrackKey>& keys)
{
    std::vector<unsigned char> bytes(track_count_size + keys.size() * track_key_size);
    encode_le_i32(static_cast<int32_t>(keys.size()), bytes.data());
    for (size_t index = 0; index < keys.size(); ++index)
        encode_track_key(keys[index], bytes.data() + track_count_size + index * track_key_size);
    return bytes;
}

// A new file only: a leftover of the same name (even a link) is removed
// first and "x" refuses to open anything that appears in between.
bool write_new_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

} // namespace

bool write_track_file(const std::string& path, const std::vector<TrackKey>& keys)
{
    if (keys.size() > size_t(std::numeric_limits<int32_t>::max()))
        return false;
    const std::string temporary = path + ".partial";
    std::error_code error;
    if (write_new_file(temporary, track_file_bytes(keys))) {
        std::filesystem::rename(temporary, path, error);
        if (!error)
            return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}
