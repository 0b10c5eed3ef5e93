#include "assets/formats/mesh_asset.h"
#include "engine/check_vk.h"
#include "engine/startup_failure.h"
#include "engine/vk_engine.h"
#include "engine/vk_structs.h"
#include "production/production_content.h"

#include <cstring>

namespace {

// In the built-in shapes every vertex's normal and colour carry the same numbers.
MeshVertex builtin_vertex(glm::vec3 position, glm::vec3 normal_and_colour, glm::vec2 uv)
{
    return MeshVertex{position, normal_and_colour, normal_and_colour, uv};
}

void make_triangle(Mesh& mesh)
{
    // The third vertex stands at z = 1, not 0.
    mesh.vertices = {builtin_vertex({1, 1, 0}, {1, 0, 0}, {1, 0}), builtin_vertex({-1, 1, 0}, {0, 1, 0}, {0, 1}),
                     builtin_vertex({1, -1, 1}, {1, 1, 1}, {1, 1})};
    mesh.indices = {0, 1, 2};
}

void make_quad(Mesh& mesh)
{
    mesh.vertices = {builtin_vertex({1, 1, 0}, {1, 0, 0}, {1, 0}), builtin_vertex({-1, 1, 0}, {0, 1, 0}, {0, 0}),
                     builtin_vertex({-1, -1, 0}, {0, 0, 1}, {0, 1}), builtin_vertex({1, -1, 0}, {1, 1, 1}, {1, 1})};
    // Two triangles sharing the diagonal from vertex 1 to vertex 3.
    mesh.indices = {0, 1, 3, 1, 2, 3};
}

// Copies `size` bytes into a new GPU-only buffer through a host-visible
// staging buffer that lives only for the copy; the GPU buffer's destruction is
// queued on the engine's cleanup queue.
AllocatedBuffer upload_buffer(VkEngine& engine, const void* data, VkDeviceSize size, VkBufferUsageFlags usage)
{
    AllocatedBuffer staging;
    check_vk(gpu_create_buffer(engine.allocator, buffer_info(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
                               AllocationRequest{MemoryUsage::cpu_only}, &staging));

    void* mapped = nullptr;
    check_vk(gpu_map(engine.allocator, staging.allocation, &mapped));
    std::memcpy(mapped, data, size);
    gpu_unmap(engine.allocator, staging.allocation);

    AllocatedBuffer target;
    check_vk(gpu_create_buffer(engine.allocator, buffer_info(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT),
                               AllocationRequest{MemoryUsage::gpu_only}, &target));

    engine.submit_one_shot([&](VkCommandBuffer commands) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(commands, staging.buffer, target.buffer, 1, &region);
    });

    GpuAllocator allocator = engine.allocator;
    engine.cleanupQueue.push([allocator, target]() { gpu_destroy_buffer(allocator, target); });
    gpu_destroy_buffer(engine.allocator, staging);
    return target;
}

} // namespace

void VkEngine::create_meshes()
{
    make_triangle(loadingMesh);
    upload_mesh(loadingMesh);
    meshes["triangle"] = loadingMesh;

    make_quad(loadingMesh);
    upload_mesh(loadingMesh);
    meshes["quad"] = loadingMesh;

    // Without its planet the production cannot be shown: stop with the reason
    // rather than drawing the square in its place.
    std::string error;
    if (!load_mesh_asset(production_content::planet_mesh_file, loadingMesh, &error)) {
        fail_startup(error);
    }
    upload_mesh(loadingMesh);
    meshes["planet"] = loadingMesh;
}

void VkEngine::upload_mesh(Mesh& mesh)
{
    // A buffer of no bytes cannot be made; an empty mesh has nothing to draw.
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        fail_startup("Start-up stopped: a mesh with no vertices or no indices cannot be uploaded");
    }
    mesh.vertexBuffer = upload_buffer(*this, mesh.vertices.data(), mesh.vertices.size() * sizeof(MeshVertex),
                                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    mesh.indexBuffer = upload_buffer(*this, mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t),
                                     VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
}

Mesh* VkEngine::find_mesh(const std::string& name)
{
    const auto it = meshes.find(name);
    return it == meshes.end() ? nullptr : &it->second;
}
