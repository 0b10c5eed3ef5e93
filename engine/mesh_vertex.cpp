/*
 * Tells a pipeline how to read MeshVertex records from a single vertex buffer.
 */
#include "engine/mesh_vertex.h"

#include <cstddef>

VertexLayout MeshVertex::vertex_layout()
{
    VertexLayout layout;
    layout.bindings.push_back({0, sizeof(MeshVertex), VK_VERTEX_INPUT_RATE_VERTEX});
    // Locations 0 to 3 must match the vertex shader's inputs; the offsets are 0, 12, 24 and 36.
    layout.attributes.push_back({0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, position)});
    layout.attributes.push_back({1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, normal)});
    layout.attributes.push_back({2, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(MeshVertex, colour)});
    layout.attributes.push_back({3, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(MeshVertex, uv)});
    return layout;
}
