#pragma once
#include "engine/mesh_vertex.h"

#include <cstdint>
#include <vector>

// What a bake produces: the vertex and index lists a mesh asset holds.
struct BakedMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // triangle list
};
