/*
 * Turns a mesh's vertices and indices into a compressed asset container and, on request, a file.
 * The writer first builds the container in memory, where the bounds are computed and the two lists
 * are packed into one LZ4 block, and only then hands it to the container writer. Errors travel
 * back as false plus a text that the caller may decline by passing null.
 */
#include "assets/formats/mesh_asset_writer.h"

#include <lz4.h>
#include <lz4hc.h>
#include <nlohmann/json.hpp>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t mesh_asset_version = 1;

bool fail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

MeshBounds compute_mesh_bounds(const std::vector<MeshVertex>& vertices)
{
    // An empty list has no front() to start the box from.
    if (vertices.empty()) {
        return MeshBounds{};
    }
    glm::vec3 low = vertices.front().position;
    glm::vec3 high = low;
    for (const MeshVertex& vertex : vertices) {
        low = glm::min(low, vertex.position);
        high = glm::max(high, vertex.position);
    }
    const glm::vec3 centre = (low + high) * 0.5f;
    const glm::vec3 half_extent = (high - low) * 0.5f;
    float radius = 0.0f;
    for (const MeshVertex& vertex : vertices) {
        // Measured from the box's centre, so the sphere holds every vertex but need not be the
        // smallest that does. Vertices (0,0,0) and (2,4,4) give centre (1,2,2), half-extents
        // (1,2,2) and radius 3.
        radius = std::max(radius, glm::length(vertex.position - centre));
    }
    return {centre.x, centre.y, centre.z, half_extent.x, half_extent.y, half_extent.z, radius};
}

bool make_mesh_asset(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices,
                     const std::string& original_file, AssetContainer& out, std::string* error)
{
    const uint64_t vertex_bytes = uint64_t(vertices.size()) * sizeof(MeshVertex);
    const uint64_t index_bytes = uint64_t(indices.size()) * sizeof(uint32_t);
    // Checked on the 64-bit sum before it is narrowed to the int that LZ4 takes; a larger sum
    // could turn negative there.
    if (vertex_bytes + index_bytes > LZ4_MAX_INPUT_SIZE) {
        return fail(error,
                    "mesh of " + std::to_string(vertex_bytes + index_bytes) + " bytes is too large for one LZ4 block");
    }
    const int raw_size = static_cast<int>(vertex_bytes + index_bytes);
    // Never empty: LZ4's encoder dereferences its source even for no bytes.
    std::vector<char> raw(std::max(raw_size, 1));
    if (vertex_bytes > 0) {
        std::memcpy(raw.data(), vertices.data(), vertex_bytes);
    }
    if (index_bytes > 0) {
        // Indices follow the last vertex with no padding, so a reader finds them by
        // vertex_buffer_size alone: 3 vertices and 3 indices make 132 + 12 = 144 bytes.
        std::memcpy(raw.data() + vertex_bytes, indices.data(), index_bytes);
    }
    // Room for the worst case, since data that does not compress comes out slightly larger than it
    // went in.
    std::vector<uint8_t> blob(LZ4_compressBound(raw_size));
    const int compressed = LZ4_compress_HC(raw.data(), reinterpret_cast<char*>(blob.data()), raw_size,
                                           static_cast<int>(blob.size()), LZ4HC_CLEVEL_MAX);
    if (compressed <= 0) {
        return fail(error, "LZ4 compression failed");
    }
    blob.resize(compressed);

    const MeshBounds bounds = compute_mesh_bounds(vertices);
    const nlohmann::json metadata = {
        {"vertex_buffer_size", vertex_bytes},
        {"index_buffer_size", index_bytes},
        {"index_size", sizeof(uint32_t)},
        {"original_file", original_file},
        {"compression", "LZ4"},
        {"bounds", bounds},
        {"vertex_format", "PNCV_F32"},
    };
    AssetContainer container;
    std::memcpy(container.type_tag.data(), "MESH", 4);
    container.version = mesh_asset_version;
    container.metadata = metadata.dump();
    container.blob = std::move(blob);
    // Assigned only once everything has worked, so a failure leaves the caller's container as it
    // was.
    out = std::move(container);
    return true;
}

bool write_mesh_asset(const std::string& path, const std::vector<MeshVertex>& vertices,
                      const std::vector<uint32_t>& indices, const std::string& original_file, std::string* error)
{
    AssetContainer container;
    return make_mesh_asset(vertices, indices, original_file, container, error) &&
           write_asset_container(path, container, error);
}
