/*
 * Converts between an asset container in memory and its file bytes: a 16-byte header, then the
 * metadata, then the blob. Reading loads the whole file and hands it to the parser, which checks
 * the declared lengths before it copies anything. Writing checks that both lengths fit the header,
 * serializes, and passes the bytes on to be stored.
 */
#include "assets/formats/asset_container.h"

#include "assets/whole_file_reading.h"
#include "assets/whole_file.h"

#include <cstring>
#include <limits>

namespace {

uint32_t read_u32_le(const uint8_t* bytes)
{
    // Assembled byte by byte, so the host's byte order does not matter: 2C 01 00 00 gives 300.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void append_u32_le(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

void set_error(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

} // namespace

bool parse_asset_container(std::span<const uint8_t> bytes, AssetContainer& container, std::string* error)
{
    if (bytes.size() < asset_container_header_size) {
        set_error(error, "file of " + std::to_string(bytes.size()) + " bytes is shorter than the " +
                             std::to_string(asset_container_header_size) + "-byte asset header");
        return false;
    }
    // Held in 64 bits so that the header size plus two 32-bit lengths cannot wrap and slip past
    // the size check. Lengths 10 and 20 declare 46 bytes; bytes beyond the declared size are
    // ignored.
    const uint64_t metadata_length = read_u32_le(bytes.data() + 8);
    const uint64_t blob_length = read_u32_le(bytes.data() + 12);
    // A truncated file is rejected rather than padded: its lengths could ask
    // for gigabytes that the file never supplies.
    const uint64_t declared_size = asset_container_header_size + metadata_length + blob_length;
    if (bytes.size() < declared_size) {
        set_error(error, "file is truncated: its header declares " + std::to_string(declared_size) +
                             " bytes but it holds " + std::to_string(bytes.size()));
        return false;
    }

    // Filled aside and moved out at the end, so the caller's container changes only once
    // everything has been copied.
    AssetContainer parsed;
    std::memcpy(parsed.type_tag.data(), bytes.data(), 4);
    parsed.version = static_cast<int32_t>(read_u32_le(bytes.data() + 4));
    const auto metadata = bytes.subspan(asset_container_header_size, metadata_length);
    parsed.metadata.assign(metadata.begin(), metadata.end());
    const auto blob = bytes.subspan(asset_container_header_size + metadata_length, blob_length);
    parsed.blob.assign(blob.begin(), blob.end());
    container = std::move(parsed);
    return true;
}

bool read_asset_container(const std::string& path, AssetContainer& container, std::string* error)
{
    std::vector<uint8_t> bytes;
    // Every kind of read failure gets the same text.
    if (read_whole_file(path, std::numeric_limits<size_t>::max(), bytes).failure != FileReadFailure::none) {
        set_error(error, "cannot be opened");
        return false;
    }
    return parse_asset_container(bytes, container, error);
}

std::vector<uint8_t> serialize_asset_container(const AssetContainer& container)
{
    std::vector<uint8_t> out(container.type_tag.begin(), container.type_tag.end());
    // The cast keeps the bit pattern, so a negative version comes back unchanged through the
    // opposite cast in the parser.
    append_u32_le(out, static_cast<uint32_t>(container.version));
    append_u32_le(out, static_cast<uint32_t>(container.metadata.size()));
    append_u32_le(out, static_cast<uint32_t>(container.blob.size()));
    out.insert(out.end(), container.metadata.begin(), container.metadata.end());
    out.insert(out.end(), container.blob.begin(), container.blob.end());
    return out;
}

bool write_asset_container(const std::string& path, const AssetContainer& container, std::string* error)
{
    // Must be checked before serializing, which narrows both lengths to 32 bits without a test.
    constexpr uint64_t max_length = std::numeric_limits<uint32_t>::max();
    if (container.metadata.size() > max_length || container.blob.size() > max_length) {
        set_error(error, "metadata or blob longer than a 32-bit length can state");
        return false;
    }
    // An empty string means the write succeeded; otherwise it holds the reason.
    if (const std::string failure = write_whole_file(path, serialize_asset_container(container)); !failure.empty()) {
        set_error(error, "cannot write it (" + failure + ")");
        return false;
    }
    return true;
}
