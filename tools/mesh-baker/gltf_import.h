#pragma once
#include "tools/mesh-baker/baked_mesh.h"

#include <string>

// Reads the one mesh of a glTF file (.gltf text or .glb binary): positions,
// normals, colours (white when absent) and the first uv set ((0, 0) when
// absent) of all its triangle-list primitives, in the mesh's own coordinates.
// False with `error` set to one line for anything it cannot take: another
// primitive mode, a missing attribute, sparse or out-of-range accessors,
// unsupported component types, indices that name no vertex.
bool import_gltf(const std::string& path, BakedMesh& out, std::string* error);
