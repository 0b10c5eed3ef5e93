/*
 * Writes content files for tests and reports failure through gtest's fatal assertions. These
 * return from the helper alone, so a caller that must not go on has to check for a failure itself.
 */
#include "tests/support/content_files.h"

#include "assets/formats/mesh_asset_writer.h"
#include "production/production_content.h"

#include <gtest/gtest.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <string>

void write_picture(const std::filesystem::path& path, int width, int height, int channels,
                   const std::vector<uint8_t>& pixels, int jpeg_quality)
{
    const std::string name = path.string();
    // The comparison is exact, so ".JPG" would give a PNG. PNG rows are taken as tightly packed,
    // width × channels bytes each.
    const int written = path.extension() == ".jpg"
                            ? stbi_write_jpg(name.c_str(), width, height, channels, pixels.data(), jpeg_quality)
                            : stbi_write_png(name.c_str(), width, height, channels, pixels.data(), width * channels);
    // stb_image_write returns 0 on failure.
    ASSERT_NE(written, 0) << path;
}

void write_planet_mesh(const std::filesystem::path& folder, const BakedMesh& mesh, const char* description)
{
    const std::filesystem::path path = folder / production_content::planet_mesh_file;
    std::filesystem::create_directories(path.parent_path());
    std::string error;
    ASSERT_TRUE(write_mesh_asset(path.string(), mesh.vertices, mesh.indices, description, &error)) << error;
}
