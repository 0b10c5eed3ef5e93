#pragma once
#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

struct VertexLayout {
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineVertexInputStateCreateFlags flags = 0;
};

// The one vertex format: in memory, in vertex buffers and in mesh asset files.
struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec3 colour;
    glm::vec2 uv;

    static VertexLayout vertex_layout();
};
static_assert(sizeof(MeshVertex) == 44, "mesh files and vertex buffers rely on 44-byte vertices");
