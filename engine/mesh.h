/*
 * Keeps a triangle mesh in memory beside its GPU buffers, which it never frees itself.
 */
#pragma once
#include "engine/gpu_memory.h"
#include "engine/mesh_vertex.h"
#include <cstdint>
#include <vector>

struct Mesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // triangle list
    AllocatedBuffer vertexBuffer;
    AllocatedBuffer indexBuffer;
};
