#pragma once
#include "tools/mesh-baker/baked_mesh.h"

#include <string>
#include <vector>

// A glTF document already in memory.
struct GltfSource {
    std::string name;    // the file's path, for messages
    std::string folder;  // where the files it names (buffers) are looked for
    bool binary = false; // a .glb container rather than JSON text
    std::vector<unsigned char> bytes;
};

// Reads the one mesh of a glTF file (.gltf text or .glb binary): positions,
// normals, colours (white when absent) and the first uv set ((0, 0) when
// absent) of all its triangle-list primitives, in the mesh's own coordinates.
// False with `error` set to one line naming the file (and the accessor, where
// one is at fault) for anything it cannot take: a file that cannot be read,
// another primitive mode, a missing attribute, sparse accessors, accessors or
// buffer views whose offsets, strides and counts reach outside what the file
// holds, unsupported component types, indices that name no vertex.
bool import_gltf(const std::string& path, BakedMesh& out, std::string* error);

// The same for a document in memory.
bool import_gltf_source(const GltfSource& source, BakedMesh& out, std::string* error);
