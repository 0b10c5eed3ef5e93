#pragma once
#include "tools/mesh-baker/baked_mesh.h"

#include <string>

constexpr int uv_sphere_min_segments = 3;
constexpr int uv_sphere_min_rings = 2;
constexpr int uv_sphere_max_divisions = 1024;

// A UV sphere centred on the origin with +y through the poles: `segments`
// columns around, `rings` bands from pole to pole. Normals are unit length,
// colours white, u runs 0..1 eastwards (the seam column is duplicated, so no
// triangle wraps) and v runs 0..1 from the north pole down. Each pole is one
// vertex per column with u at the middle of its column, so every cap triangle
// gets its own slice of the texture's top or bottom row. Triangles are
// counter-clockwise seen from outside. False with `error` set for a radius
// that is not a positive finite number or divisions outside the limits.
bool make_uv_sphere(float radius, int segments, int rings, BakedMesh& out, std::string* error);
