/*
 * Lays the keys out in memory as a 32-bit count followed by fixed-size key records, then hands the
 * finished bytes to write_whole_file in a single call. An empty reason string stands for success.
 */
#include "sync/track_writer.h"

#include <cstdint>
#include <limits>

#include "assets/whole_file.h"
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

} // namespace

bool write_track_file(const std::string& path, const std::vector<TrackKey>& keys, std::string* problem)
{
    // The size is tested first because track_file_bytes casts it to int32_t; with too many keys no
    // buffer is built and no file touched.
    std::string why = keys.size() > size_t(std::numeric_limits<int32_t>::max())
                          ? "more keys than a track file can count"
                          : write_whole_file(path, track_file_bytes(keys));
    if (problem)
        *problem = why;
    return why.empty();
}
