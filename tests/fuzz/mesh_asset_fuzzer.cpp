// libFuzzer target: arbitrary bytes as a mesh asset file, through the
// container reader, the metadata parser and the blob decoder.
#include "assets/formats/mesh_asset.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AssetContainer container;
    std::string error;
    if (!parse_asset_container({data, size}, container, &error)) {
        return 0;
    }
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    if (decode_mesh_container(container, vertices, indices, &error)) {
        for (uint32_t index : indices) {
            require(index < vertices.size(), "every index names a vertex");
        }
    }
    return 0;
}
