#pragma once
#include "assets/formats/asset_container.h"
#include "assets/formats/mesh_asset.h"
#include "engine/mesh_vertex.h"

#include <cstdint>
#include <string>
#include <vector>

// Centre, half-extents and enclosing radius of the vertices (all zero when
// there are none); the order is that of MeshBounds.
MeshBounds compute_mesh_bounds(const std::vector<MeshVertex>& vertices);

// A complete mesh asset in memory: 44-byte vertex records followed by 32-bit
// indices, compressed as one LZ4 high-compression block, with full metadata.
// Deterministic: the same input always gives the same bytes. False with
// `error` set when the data is too large for one LZ4 block.
bool make_mesh_asset(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices,
                     const std::string& original_file, AssetContainer& out, std::string* error);

// make_mesh_asset written to `path`. False with `error` set when the data is
// too large for one LZ4 block or the file cannot be written.
bool write_mesh_asset(const std::string& path, const std::vector<MeshVertex>& vertices,
                      const std::vector<uint32_t>& indices, const std::string& original_file, std::string* error);
