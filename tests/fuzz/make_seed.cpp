// Writes one small well-formed mesh asset, a seed for the fuzzer's corpus.
//   mesh_asset_fuzz_seed <out.mesh>
#include "assets/mesh_asset_writer.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: mesh_asset_fuzz_seed <out.mesh>\n", stderr);
        return 2;
    }
    const std::vector<MeshVertex> vertices = {
        {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 1}},
    };
    std::string error;
    if (!write_mesh_asset(argv[1], vertices, {0, 1, 2}, "seed", &error)) {
        std::fprintf(stderr, "mesh_asset_fuzz_seed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
