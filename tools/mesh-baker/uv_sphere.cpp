/*
 * Builds the sphere as rows of vertices from the north pole down, then joins neighbouring rows
 * with triangles. The index loops find their vertices by arithmetic alone, so they depend on the
 * exact order in which the rows were appended. Everything goes into a local mesh that is moved to
 * the caller at the end, so a rejected call leaves `out` untouched.
 */
#include "tools/mesh-baker/uv_sphere.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace {

// The unit direction serves as the normal and, scaled by the radius, as the position, which holds
// because the centre is the origin. On the equator (v = 0.5), u = 0 faces +z and u = 0.25 faces
// +x.
MeshVertex sphere_vertex(float radius, float u, float v)
{
    const float longitude = u * glm::two_pi<float>();
    const float colatitude = v * glm::pi<float>();
    const glm::vec3 normal{std::sin(colatitude) * std::sin(longitude), std::cos(colatitude),
                           std::sin(colatitude) * std::cos(longitude)};
    return MeshVertex{normal * radius, normal, glm::vec3(1.0f), glm::vec2(u, v)};
}

} // namespace

bool make_uv_sphere(float radius, int segments, int rings, BakedMesh& out, std::string* error)
{
    const auto reject = [error](const std::string& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (!(std::isfinite(radius) && radius > 0.0f)) {
        return reject("the radius must be a positive number");
    }
    if (segments < uv_sphere_min_segments || segments > uv_sphere_max_divisions) {
        return reject("segments must be between " + std::to_string(uv_sphere_min_segments) + " and " +
                      std::to_string(uv_sphere_max_divisions));
    }
    if (rings < uv_sphere_min_rings || rings > uv_sphere_max_divisions) {
        return reject("rings must be between " + std::to_string(uv_sphere_min_rings) + " and " +
                      std::to_string(uv_sphere_max_divisions));
    }

    BakedMesh mesh;
    const uint32_t columns = uint32_t(segments);
    // Vertex layout: north pole (one per column), rings 1 .. rings-1 (columns
    // + 1 each, the last repeating the first at u = 1), south pole.
    const auto pole_vertices = [&](float v) {
        for (uint32_t column = 0; column < columns; ++column) {
            mesh.vertices.push_back(sphere_vertex(radius, (float(column) + 0.5f) / float(columns), v));
        }
    };
    // Valid from ring 1 on. With 4 columns the pole takes 0..3, ring 1 starts at 4 and ring 2 at
    // 9.
    const auto ring_start = [&](int ring) { return columns + uint32_t(ring - 1) * (columns + 1); };

    pole_vertices(0.0f);
    for (int ring = 1; ring < rings; ++ring) {
        for (uint32_t column = 0; column <= columns; ++column) {
            mesh.vertices.push_back(sphere_vertex(radius, float(column) / float(columns), float(ring) / float(rings)));
        }
    }
    // Must be read before the south pole is appended, while the size is still the index of its
    // first vertex.
    const uint32_t south_pole = uint32_t(mesh.vertices.size());
    pole_vertices(1.0f);

    for (uint32_t column = 0; column < columns; ++column) {
        const uint32_t below = ring_start(1) + column;
        mesh.indices.insert(mesh.indices.end(), {column, below, below + 1});
    }
    // With two rings this loop does not run: both caps share ring 1.
    for (int ring = 1; ring + 1 < rings; ++ring) {
        for (uint32_t column = 0; column < columns; ++column) {
            const uint32_t top_left = ring_start(ring) + column;
            const uint32_t bottom_left = ring_start(ring + 1) + column;
            mesh.indices.insert(mesh.indices.end(),
                                {top_left, bottom_left, bottom_left + 1, top_left, bottom_left + 1, top_left + 1});
        }
    }
    for (uint32_t column = 0; column < columns; ++column) {
        const uint32_t above = ring_start(rings - 1) + column;
        mesh.indices.insert(mesh.indices.end(), {above, south_pole + column, above + 1});
    }
    out = std::move(mesh);
    return true;
}
