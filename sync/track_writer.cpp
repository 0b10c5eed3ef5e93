#include "sync/track_writer.h"

#include <cstdint>
#include <cstdio>
#include <limits>

#include "sync/track_file_format.h"

bool write_track_file(const std::string& path, const std::vector<TrackKey>& keys)
{
    if (keys.size() > size_t(std::numeric_limits<int32_t>::max()))
        return false;
    std::vector<unsigned char> bytes(track_count_size + keys.size() * track_key_size);
    encode_le_i32(static_cast<int32_t>(keys.size()), bytes.data());
    for (size_t index = 0; index < keys.size(); ++index)
        encode_track_key(keys[index], bytes.data() + track_count_size + index * track_key_size);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
