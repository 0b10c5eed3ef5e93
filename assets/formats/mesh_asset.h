#pragma once
#include "assets/formats/asset_container.h"
#include "engine/mesh.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class MeshVertexFormat : uint8_t {
    unknown = 0,
    PNCV_F32 = 1,   // the MeshVertex layout: 44 bytes per vertex
    P32N8C8V16 = 2, // recognised by name only; read as MeshVertex records all the same
};

enum class AssetCompression : uint8_t {
    none = 0,
    LZ4 = 1,
};

constexpr size_t mesh_vertex_record_size = 44;
constexpr size_t mesh_index_record_size = 4;

// The seven bounds numbers: centre x, y, z; half-extents x, y, z of the
// axis-aligned box around that centre; radius of the sphere about the centre
// that holds every vertex.
using MeshBounds = std::array<float, 7>;

struct MeshAssetInfo {
    uint64_t vertex_buffer_size = 0; // bytes of vertex data after decompression
    uint64_t index_buffer_size = 0;  // bytes of index data after decompression
    MeshBounds bounds{};
    MeshVertexFormat vertex_format = MeshVertexFormat::unknown;
    uint8_t index_size = 0; // stored only: indices are always 32-bit
    AssetCompression compression = AssetCompression::none;
    std::string original_file;
};

// A parse either fills `info` or says in `error` what is wrong (naming the key).
struct MeshAssetInfoResult {
    MeshAssetInfo info;
    std::string error;

    bool ok() const { return error.empty(); }
};

MeshAssetInfoResult parse_mesh_asset_info(const AssetContainer& container);

// The vertices and indices of a parsed container, checked: the tag must be
// "MESH", the metadata complete, and the blob must
// yield exactly vertex_buffer_size + index_buffer_size bytes of whole records,
// at least one vertex and one index, and every index must name a vertex.
// False with `error` set otherwise; the lists are only written on success.
bool decode_mesh_container(const AssetContainer& container, std::vector<MeshVertex>& vertices,
                           std::vector<uint32_t>& indices, std::string* error);

// Fills `mesh.vertices` and `mesh.indices` from a mesh asset file. On any
// failure returns false, leaves the mesh unchanged and sets `error` to one line
// naming the file and what is wrong.
bool load_mesh_asset(const std::string& path, Mesh& mesh, std::string* error = nullptr);
