#include "assets/formats/mesh_asset.h"

#include <lz4.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using nlohmann::json;

// No LZ4 block expands its input more than 255-fold (a match costs at least
// three bytes and each further length byte adds 255), so a larger declared
// size is a damaged file and must not cost a huge scratch allocation.
constexpr uint64_t lz4_max_expansion = 255;
// LZ4 takes and returns sizes as int.
constexpr uint64_t max_decoded_size = std::numeric_limits<int>::max();

std::string key_error(const char* key, const std::string& problem)
{
    return std::string("metadata key \"") + key + "\" " + problem;
}

// Reads one key; `convert` returns nothing when the value is of the wrong kind.
template <typename T, typename Convert>
bool read_key(const json& object, const char* key, const char* expected, Convert convert, T& out, std::string& error)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        error = key_error(key, "is missing");
        return false;
    }
    std::optional<T> value = convert(*it);
    if (!value) {
        error = key_error(key, std::string("must be ") + expected);
        return false;
    }
    out = std::move(*value);
    return true;
}

// A byte count: any JSON number but true/false. A negative integer wraps as
// an unsigned conversion does (and is then rejected by the size checks); a
// floating-point value is truncated, and one outside the 64-bit range is not
// a count at all (converting it would be undefined).
std::optional<uint64_t> to_byte_count(const json& value)
{
    switch (value.type()) {
    case json::value_t::number_integer:
        return static_cast<uint64_t>(value.get<int64_t>());
    case json::value_t::number_unsigned:
        return value.get<uint64_t>();
    case json::value_t::number_float: {
        const double number = value.get<double>();
        if (!(number > -1.0 && number < 18446744073709551616.0)) {
            return std::nullopt;
        }
        return static_cast<uint64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

// Any number (floating-point truncated toward zero) or true/false; the low
// eight bits are kept.
std::optional<uint8_t> to_index_size(const json& value)
{
    switch (value.type()) {
    case json::value_t::boolean:
        return uint8_t(value.get<bool>() ? 1 : 0);
    case json::value_t::number_integer:
        return static_cast<uint8_t>(value.get<int64_t>());
    case json::value_t::number_unsigned:
        return static_cast<uint8_t>(value.get<uint64_t>());
    case json::value_t::number_float:
        // fmod keeps the value modulo 256 without an out-of-range conversion.
        return static_cast<uint8_t>(static_cast<int>(std::fmod(std::trunc(value.get<double>()), 256.0)));
    default:
        return std::nullopt;
    }
}

std::optional<std::string> to_string(const json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<AssetCompression> to_compression(const json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>() == "LZ4" ? AssetCompression::LZ4 : AssetCompression::none;
}

std::optional<MeshVertexFormat> to_vertex_format(const json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string name = value.get<std::string>();
    if (name == "PNCV_F32") {
        return MeshVertexFormat::PNCV_F32;
    }
    if (name == "P32N8C8V16") {
        return MeshVertexFormat::P32N8C8V16;
    }
    return MeshVertexFormat::unknown;
}

// Doubles beyond the float range become infinities explicitly: the plain
// conversion would be undefined.
float to_float(double number)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (number > largest) {
        return std::numeric_limits<float>::infinity();
    }
    if (number < -largest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(number);
}

// The first seven elements, each a number or true/false; further elements
// are ignored. Fewer than seven is rejected: there is nothing to read there.
std::optional<MeshBounds> to_bounds(const json& value)
{
    if (!value.is_array() || value.size() < std::tuple_size_v<MeshBounds>) {
        return std::nullopt;
    }
    MeshBounds bounds{};
    for (size_t i = 0; i < bounds.size(); ++i) {
        const json& element = value[i];
        if (element.is_boolean()) {
            bounds[i] = element.get<bool>() ? 1.0f : 0.0f;
        } else if (element.is_number()) {
            bounds[i] = to_float(element.get<double>());
        } else {
            return std::nullopt;
        }
    }
    return bounds;
}

std::string printable_tag(const std::array<char, 4>& tag)
{
    std::string text;
    for (char c : tag) {
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

bool fail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

// Checks the declared sizes and returns the blob's content, decompressed when
// the metadata says LZ4 and taken as it stands otherwise.
bool blob_content(const MeshAssetInfo& info, const std::vector<uint8_t>& blob, std::vector<uint8_t>& content,
                  std::string* error)
{
    if (info.vertex_buffer_size % mesh_vertex_record_size != 0) {
        return fail(error, "vertex_buffer_size " + std::to_string(info.vertex_buffer_size) +
                               " is not a whole number of 44-byte vertices");
    }
    if (info.index_buffer_size % mesh_index_record_size != 0) {
        return fail(error, "index_buffer_size " + std::to_string(info.index_buffer_size) +
                               " is not a whole number of 4-byte indices");
    }
    if (info.vertex_buffer_size == 0 || info.index_buffer_size == 0) {
        return fail(error, "the mesh has no vertices or no indices");
    }
    if (info.vertex_buffer_size > max_decoded_size ||
        info.index_buffer_size > max_decoded_size - info.vertex_buffer_size) {
        return fail(error, "vertex and index data larger than " + std::to_string(max_decoded_size) + " bytes");
    }
    const uint64_t expected = info.vertex_buffer_size + info.index_buffer_size;
    const std::string expected_text = std::to_string(expected);

    if (info.compression != AssetCompression::LZ4) {
        if (blob.size() != expected) {
            return fail(error, "compression is not \"LZ4\" and the blob of " + std::to_string(blob.size()) +
                                   " bytes is not the " + expected_text + " bytes of raw vertex and index data");
        }
        content = blob;
        return true;
    }
    if (blob.size() > max_decoded_size || expected > blob.size() * lz4_max_expansion) {
        return fail(error, "the LZ4 blob of " + std::to_string(blob.size()) + " bytes cannot hold " + expected_text +
                               " bytes of vertex and index data");
    }
    std::vector<uint8_t> decoded(expected);
    const int produced =
        LZ4_decompress_safe(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<char*>(decoded.data()),
                            static_cast<int>(blob.size()), static_cast<int>(expected));
    if (produced < 0 || static_cast<uint64_t>(produced) != expected) {
        return fail(error, "the LZ4 blob does not decompress to exactly " + expected_text + " bytes");
    }
    content = std::move(decoded);
    return true;
}

} // namespace

MeshAssetInfoResult parse_mesh_asset_info(const AssetContainer& container)
{
    MeshAssetInfoResult result;
    const json document = json::parse(container.metadata, nullptr, false);
    if (document.is_discarded()) {
        result.error = "metadata is not valid JSON";
        return result;
    }
    if (!document.is_object()) {
        result.error = "metadata is not a JSON object";
        return result;
    }
    MeshAssetInfo& info = result.info;
    std::string& error = result.error;
    // The keys in the order they are read; the first bad one is reported.
    read_key(document, "vertex_buffer_size", "a number", to_byte_count, info.vertex_buffer_size, error) &&
        read_key(document, "index_buffer_size", "a number", to_byte_count, info.index_buffer_size, error) &&
        read_key(document, "index_size", "a number or true/false", to_index_size, info.index_size, error) &&
        read_key(document, "original_file", "a string", to_string, info.original_file, error) &&
        read_key(document, "compression", "a string", to_compression, info.compression, error) &&
        read_key(document, "bounds", "an array of at least seven numbers", to_bounds, info.bounds, error) &&
        read_key(document, "vertex_format", "a string", to_vertex_format, info.vertex_format, error);
    if (!result.ok()) {
        result.info = MeshAssetInfo{};
    }
    return result;
}

bool decode_mesh_container(const AssetContainer& container, std::vector<MeshVertex>& vertices,
                           std::vector<uint32_t>& indices, std::string* error)
{
    if (std::memcmp(container.type_tag.data(), "MESH", 4) != 0) {
        return fail(error, "type tag is \"" + printable_tag(container.type_tag) + "\", not \"MESH\"");
    }
    const MeshAssetInfoResult parsed = parse_mesh_asset_info(container);
    if (!parsed.ok()) {
        return fail(error, parsed.error);
    }
    std::vector<uint8_t> content;
    if (!blob_content(parsed.info, container.blob, content, error)) {
        return false;
    }
    // Every format is read as MeshVertex records: there is no other decoder.
    std::vector<MeshVertex> new_vertices(parsed.info.vertex_buffer_size / mesh_vertex_record_size);
    std::vector<uint32_t> new_indices(parsed.info.index_buffer_size / mesh_index_record_size);
    std::memcpy(new_vertices.data(), content.data(), parsed.info.vertex_buffer_size);
    std::memcpy(new_indices.data(), content.data() + parsed.info.vertex_buffer_size, parsed.info.index_buffer_size);
    for (size_t i = 0; i < new_indices.size(); ++i) {
        if (new_indices[i] >= new_vertices.size()) {
            return fail(error, "index " + std::to_string(i) + " is " + std::to_string(new_indices[i]) +
                                   ", not below the vertex count " + std::to_string(new_vertices.size()));
        }
    }
    vertices = std::move(new_vertices);
    indices = std::move(new_indices);
    return true;
}

bool load_mesh_asset(const std::string& path, Mesh& mesh, std::string* error)
{
    std::string problem;
    AssetContainer container;
    if (!read_asset_container(path, container, &problem) ||
        !decode_mesh_container(container, mesh.vertices, mesh.indices, &problem)) {
        return fail(error, "Mesh asset " + path + ": " + problem);
    }
    return true;
}
