#pragma once
#include "tools/mesh-baker/baked_mesh.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// Content files for tests, written as the tools write them and where the
// program reads them.

// Writes `pixels` (width × height, `channels` bytes each, rows from the top)
// as a PNG, or as a JPEG of `jpeg_quality` when the path ends in ".jpg";
// fails the calling test when it cannot.
void write_picture(const std::filesystem::path& path, int width, int height, int channels,
                   const std::vector<uint8_t>& pixels, int jpeg_quality);

// Writes `mesh` as the planet's mesh asset of the production in `folder`,
// with its folders; fails the calling test when it cannot.
void write_planet_mesh(const std::filesystem::path& folder, const BakedMesh& mesh, const char* description);
