#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One asset file: a four-character type tag, a version, a JSON text that
// describes the content and a binary blob with the content itself.
// On disk (all numbers little-endian): tag[4], version i32, metadata length
// u32, blob length u32, metadata, blob.
struct AssetContainer {
    std::array<char, 4> type_tag{};
    int32_t version = 0;
    std::string metadata;
    std::vector<uint8_t> blob;
};

constexpr size_t asset_container_header_size = 16;

// Fills `container` from the bytes of a whole file. False, with `error` set and
// `container` untouched, when the bytes are shorter than the header or than the
// lengths it declares.
bool parse_asset_container(std::span<const uint8_t> bytes, AssetContainer& container, std::string* error);

// Reads a whole container file. False, with `error` set and `container`
// untouched, when the file cannot be opened or is truncated.
bool read_asset_container(const std::string& path, AssetContainer& container, std::string* error = nullptr);

// The exact bytes of `container` as a file holds them.
std::vector<uint8_t> serialize_asset_container(const AssetContainer& container);

// Writes `container` to `path` whole, replacing the file (a failure leaves
// the old one). False, with `error` set, when the file cannot be written or
// a length does not fit the header.
bool write_asset_container(const std::string& path, const AssetContainer& container, std::string* error);
