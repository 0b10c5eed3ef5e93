// libFuzzer target: arbitrary bytes as a glTF document (binary when they
// start with the .glb magic), through tinygltf and the baker's accessor
// reading. Files it names are looked for in a folder that does not exist.
#include "tests/fuzz/fuzz_check.h"
#include "tools/mesh-baker/gltf_import.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GltfSource source;
    source.name = "input.gltf";
    source.folder = "/nonexistent/zarmun-gltf-fuzz";
    source.binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    source.bytes.assign(data, data + size);
    BakedMesh mesh;
    std::string error;
    if (import_gltf_source(source, mesh, &error)) {
        require(mesh.indices.size() % 3 == 0, "whole triangles");
        require(std::all_of(mesh.indices.begin(), mesh.indices.end(),
                            [&](uint32_t index) { return index < mesh.vertices.size(); }),
                "every index names a vertex");
    } else {
        require(error.starts_with("input.gltf: "), "a refusal names the file first");
        require(error.find('\n') == std::string::npos, "a refusal is one line");
    }
    return 0;
}
