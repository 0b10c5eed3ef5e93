// Mesh upload and texture loading on a real driver (lavapipe under Xvfb,
// validation on). Every test runs in a scratch working directory that holds
// the content files it needs under their production names.
#include "engine/vkutil/image_loading.h"
#include "engine/vkutil/picture_decodes.h"
#include "production/production_content.h"
#include "tests/assets/gpu_readback.h"
#include "tests/support/content_files.h"
#include "tests/support/gpu_test_engine.h"
#include "tests/support/standard_output.h"
#include "tests/support/temp_directory.h"
#include "tools/mesh-baker/uv_sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

#ifndef TEST_SHADER_DIR
#error "TEST_SHADER_DIR must name the folder of the compiled test shaders"
#endif

namespace {

// The quality of the test pictures written as JPEG.
constexpr int jpeg_quality = 90;

// Runs the test inside a scratch directory that looks like the production's.
struct InScratchDir {
    // The member dir is initialised before this body runs, so the relative path is created inside
    // the scratch directory and not where the test was started.
    InScratchDir() { std::filesystem::create_directories("assets_export/jupiter_GLTF"); }

    TempDirectory dir{"assets", {.becomeWorkingDirectory = true}};
};

BakedMesh small_sphere()
{
    BakedMesh sphere;
    std::string error;
    // EXPECT lets the helper still return a mesh; the failure is recorded against the test that
    // called it.
    EXPECT_TRUE(make_uv_sphere(2.0f, 6, 4, sphere, &error)) << error;
    return sphere;
}

// A width × height image of `channels` channels whose every byte differs.
std::vector<uint8_t> test_pixels(int width, int height, int channels, int seed)
{
    std::vector<uint8_t> pixels(size_t(width * height * channels));
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The step 41 is odd, so the values repeat only after 256 bytes. With seed 1 the first
        // three are 40, 81 and 122, and another seed shifts the whole sequence, which tells
        // pictures apart.
        pixels[i] = uint8_t(seed * 37 + i * 41 + 3);
    }
    return pixels;
}

// One texture decoded, staged and uploaded here, as load_textures does each of its own.
void load_texture(VkEngine& engine, const std::string& name, const std::string& path)
{
    // The innermost call runs first: decode, then stage, then upload. The decode gets only the
    // size limit that holds for every device, so a larger picture leaves it without pixels and is
    // decoded during staging, where the engine is at hand.
    engine.upload_texture(name, false,
                          vkutil::stage_picture(engine, path.c_str(),
                                                vkutil::decode_picture(path.c_str(), vkutil::side_every_device_takes)));
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test. Other output of the engine is skipped, and the order of the matching
        // lines is kept.
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Vulkan has no call that returns the size a buffer was created with, so the tests judge it by the
// memory the buffer asks for.
VkDeviceSize memory_size(VkDevice device, VkBuffer buffer)
{
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    return requirements.size;
}

bool same_vertex_bytes(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b)
{
    // The sizes are compared first so that memcmp stays within both arrays. It compares bits, not
    // values: 0.0 and -0.0 would count as different. This works because a vertex is 11 floats with
    // no padding between them.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
}

MeshVertex tabled(glm::vec3 position, glm::vec3 normal_and_colour, glm::vec2 uv)
{
    // The built-in meshes use the same three numbers for the second and third member, so the
    // tables below give them once.
    return MeshVertex{position, normal_and_colour, normal_and_colour, uv};
}

} // namespace

TEST(AssetGpu, CreateMeshesUploadsTheThreeMeshes)
{
    InScratchDir scratch;
    const BakedMesh sphere = small_sphere();
    // Has to be on disk before create_meshes runs, which reads the planet from the working
    // directory. The death tests further down show that it ends the process when the file is
    // absent.
    write_planet_mesh(".", sphere, "test sphere");
    GpuTestEngine gpu("Zar Mun asset test");
    VkEngine& engine = gpu.engine;
    engine.create_meshes();

    // The built-in shapes are written out by hand, so a changed corner, colour or index in the
    // engine shows up here. The quad's two triangles, 0 1 3 and 1 2 3, share the edge between
    // corners 1 and 3. The planet is compared with the sphere that was baked above.
    const struct {
        const char* name;
        std::vector<MeshVertex> vertices;
        std::vector<uint32_t> indices;
    } expected[] = {
        {"triangle",
         {tabled({1, 1, 0}, {1, 0, 0}, {1, 0}), tabled({-1, 1, 0}, {0, 1, 0}, {0, 1}),
          tabled({1, -1, 1}, {1, 1, 1}, {1, 1})},
         {0, 1, 2}},
        {"quad",
         {tabled({1, 1, 0}, {1, 0, 0}, {1, 0}), tabled({-1, 1, 0}, {0, 1, 0}, {0, 0}),
          tabled({-1, -1, 0}, {0, 0, 1}, {0, 1}), tabled({1, -1, 0}, {1, 1, 1}, {1, 1})},
         {0, 1, 3, 1, 2, 3}},
        {"planet", sphere.vertices, sphere.indices},
    };
    std::vector<VkBuffer> buffers;
    for (const auto& mesh : expected) {
        SCOPED_TRACE(mesh.name);
        const Mesh* stored = engine.find_mesh(mesh.name);
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(same_vertex_bytes(stored->vertices, mesh.vertices));
        EXPECT_EQ(stored->indices, mesh.indices);
        ASSERT_NE(stored->vertexBuffer.buffer, VK_NULL_HANDLE);
        ASSERT_NE(stored->indexBuffer.buffer, VK_NULL_HANDLE);
        EXPECT_NE(stored->vertexBuffer.allocation, nullptr);
        EXPECT_NE(stored->indexBuffer.allocation, nullptr);
        // The memory behind a buffer is its size rounded up to the driver's
        // alignment, so a buffer of the wrong size shows here.
        const VkDeviceSize vertex_bytes = mesh.vertices.size() * 44;
        // The element sizes are plain numbers rather than sizeof, so a change to the vertex layout
        // or the index type fails here: 44 is three vec3 and one vec2 of 4-byte floats, and 4 is
        // one uint32_t.
        const VkDeviceSize index_bytes = mesh.indices.size() * 4;
        const VkDeviceSize vertex_memory = memory_size(engine.device, stored->vertexBuffer.buffer);
        const VkDeviceSize index_memory = memory_size(engine.device, stored->indexBuffer.buffer);
        // For the triangle, 3 vertices take 132 bytes, so the memory may be 132 to 195 bytes; its
        // 3 indices take 12, so 12 to 75. The upper bound leaves room for rounding but not for a
        // much larger buffer.
        EXPECT_GE(vertex_memory, vertex_bytes);
        EXPECT_LT(vertex_memory, vertex_bytes + 64);
        EXPECT_GE(index_memory, index_bytes);
        EXPECT_LT(index_memory, index_bytes + 64);
        buffers.push_back(stored->vertexBuffer.buffer);
        buffers.push_back(stored->indexBuffer.buffer);
    }
    // std::unique finds only neighbouring duplicates, so the handles are sorted first. It returns
    // the end of the range when no handle appears twice.
    std::sort(buffers.begin(), buffers.end());
    EXPECT_EQ(std::unique(buffers.begin(), buffers.end()), buffers.end()) << "every mesh has buffers of its own";

    // This lookup of an unknown name has to come before the count below, since an insertion by it
    // would raise the count to 4.
    EXPECT_EQ(engine.find_mesh("sphere"), nullptr);
    EXPECT_EQ(engine.meshes.size(), 3u) << "find_mesh must not insert";
    EXPECT_EQ(engine.loadingMesh.indices, sphere.indices);
}

TEST(AssetGpu, ThreeChannelPngBecomesOpaqueRgba)
{
    InScratchDir scratch;
    // The sides differ, 2 by 3, so a swap of width and height would put texels in the wrong place.
    const std::vector<uint8_t> rgb = test_pixels(2, 3, 3, 1);
    write_picture("assets_export/probe.png", 2, 3, 3, rgb, jpeg_quality);
    GpuTestEngine gpu("Zar Mun asset test");
    VkEngine& engine = gpu.engine;
    // Loading runs inside the capture because the success line is part of what is tested.
    const std::string output = printed_while([&] { load_texture(engine, "probe", "assets_export/probe.png"); });
    EXPECT_EQ(lines_starting(output, "Texture loaded successfully "),
              std::vector<std::string>{"Texture loaded successfully assets_export/probe.png"});

    const Texture& texture = engine.textures.at("probe");
    ASSERT_NE(texture.image.image, VK_NULL_HANDLE);
    ASSERT_NE(texture.imageView, VK_NULL_HANDLE);
    const std::vector<float> texels =
        read_texels(engine, texture.imageView, 2, 3, TEST_SHADER_DIR "/texel_readback.comp.spv");
    // The image is sRGB: the shader sees each byte decoded to linear light.
    const auto decoded = [](uint8_t byte) {
        const float c = float(byte) / 255.0f;
        // The sRGB curve is a straight line near black and a power above it. Byte 10 is 0.039 and
        // takes the line, giving 0.0030; byte 40 is 0.157 and takes the power, giving about 0.021.
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    for (size_t texel = 0; texel < 6; ++texel) {
        SCOPED_TRACE(testing::Message() << "texel " << texel);
        for (size_t channel = 0; channel < 3; ++channel) {
            // The two arrays have different strides: four floats a texel in the readback, three
            // bytes in the source. The tolerance absorbs the rounding of the driver's own sRGB
            // decoding.
            EXPECT_NEAR(texels[texel * 4 + channel], decoded(rgb[texel * 3 + channel]), 2e-3f) << "channel " << channel;
        }
        // Alpha is not put through the sRGB curve, and a full byte is exactly 1.0, so no tolerance
        // is needed.
        EXPECT_EQ(texels[texel * 4 + 3], 1.0f) << "alpha";
    }
}

TEST(AssetGpu, LoadTexturesLoadsTheTenInTableOrder)
{
    InScratchDir scratch;
    std::vector<std::pair<std::string, std::string>> table;
    // Names and paths come from the production's own table, so a row added there is covered
    // without a change here.
    for (const production_content::TextureFile& texture : production_content::textures) {
        table.emplace_back(texture.name, texture.path);
    }
    std::vector<std::string> expected_lines;
    for (size_t i = 0; i < table.size(); ++i) {
        // The row number is the seed, which gives each file different content.
        write_picture(table[i].second, 4, 2, 4, test_pixels(4, 2, 4, int(i)), jpeg_quality);
        expected_lines.push_back("Texture loaded successfully " + table[i].second);
    }
    GpuTestEngine gpu("Zar Mun asset test");
    VkEngine& engine = gpu.engine;
    const std::string output = printed_while([&] { engine.load_textures(); });
    // Comparing whole vectors checks the order as well as the count: a line that is missing,
    // repeated or out of place fails.
    EXPECT_EQ(lines_starting(output, "Texture loaded successfully "), expected_lines);

    // The textures are keyed by name, so two rows with the same name would leave fewer entries
    // than the table has.
    ASSERT_EQ(engine.textures.size(), table.size());
    for (const auto& [name, path] : table) {
        SCOPED_TRACE(name);
        ASSERT_EQ(engine.textures.count(name), 1u);
        const Texture& texture = engine.textures.at(name);
        EXPECT_NE(texture.image.image, VK_NULL_HANDLE);
        EXPECT_NE(texture.image.allocation, nullptr);
        EXPECT_NE(texture.imageView, VK_NULL_HANDLE);
    }
}

// Decodes run on workers and come back by index, each with what its file held;
// a picture beyond every device's guaranteed size is left for the device to judge.
TEST(PictureDecodes, ResultsComeBackByIndexWithTheirFilesContent)
{
    InScratchDir scratch;
    write_picture("assets_export/small.png", 4, 2, 4, test_pixels(4, 2, 4, 1), jpeg_quality);
    write_picture("assets_export/wide.png", 4097, 1, 3, test_pixels(4097, 1, 3, 2), jpeg_quality);
    write_picture("assets_export/photo.jpg", 3, 5, 3, test_pixels(3, 5, 3, 3), jpeg_quality);
    // Starts like a PNG but lacks the rest of the signature and any header, so not even the size
    // can be read.
    write_text_file("assets_export/broken.png", "\x89PNG not really");
    // Three outcomes are covered. A missing or broken file has no header and reports 0 by 0. A
    // picture over the limit reports its size and is deferred, without pixels. The others report
    // their size and carry pixels. The failing rows stand between good ones, so a result handed
    // back under the wrong index shows.
    const struct {
        const char* file;
        bool headerRead;
        int width;
        int height;
        bool deferred;
        bool decoded;
    } cases[] = {
        {"assets_export/small.png", true, 4, 2, false, true},
        {"assets_export/missing.png", false, 0, 0, false, false},
        {"assets_export/wide.png", true, 4097, 1, true, false},
        {"assets_export/broken.png", false, 0, 0, false, false},
        {"assets_export/photo.jpg", true, 3, 5, false, true},
    };
    std::vector<std::string> files;
    for (const auto& c : cases) {
        files.emplace_back(c.file);
    }
    vkutil::PictureDecodes decodes(files, vkutil::side_every_device_takes, 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        // Asked for in index order, whatever order the workers finish in.
        const vkutil::DecodedPicture picture = decodes.take(i);
        EXPECT_EQ(picture.headerRead, cases[i].headerRead);
        EXPECT_EQ(picture.width, cases[i].width);
        EXPECT_EQ(picture.height, cases[i].height);
        EXPECT_EQ(picture.deferred, cases[i].deferred);
        EXPECT_EQ(picture.pixels != nullptr, cases[i].decoded);
    }
    const std::vector<uint8_t> small = test_pixels(4, 2, 4, 1);
    // The limit equals the picture's width of 4, so a side exactly at the limit is still decoded
    // and not deferred. The bytes can be compared exactly because PNG is lossless; the JPEG above
    // is checked by size alone.
    const vkutil::DecodedPicture again = vkutil::decode_picture("assets_export/small.png", 4);
    ASSERT_NE(again.pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(again.pixels.get(), again.pixels.get() + small.size()), small);
}

// Leaving with decodes untaken (a failed start) stops the rest and joins the
// workers; the sanitizer builds see any thread or picture left behind.
TEST(PictureDecodes, LeavingEarlyTakesWhatItNeedsAndStopsTheRest)
{
    InScratchDir scratch;
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back("assets_export/p" + std::to_string(i) + ".png");
        write_picture(files.back(), 64, 64, 4, test_pixels(64, 64, 4, i), jpeg_quality);
    }
    // Declared after scratch and therefore destroyed before it, so the workers are joined while
    // the files still exist. Six of the eight pictures are never taken.
    vkutil::PictureDecodes decodes(files, vkutil::side_every_device_takes, 1);
    EXPECT_EQ(decodes.take(0).width, 64);
    EXPECT_EQ(decodes.take(1).height, 64);
}

// A picture deferred for its size is decoded once the device's limit is known.
TEST(AssetGpu, PictureBeyondTheGuaranteedSizeLoadsWhenTheDeviceTakesIt)
{
    InScratchDir scratch;
    write_picture("assets_export/wide.png", 4100, 1, 4, test_pixels(4100, 1, 4, 5), jpeg_quality);
    GpuTestEngine gpu("Zar Mun asset test");
    VkEngine& engine = gpu.engine;
    // A precondition of the test, not a property of the engine: on a driver with a smaller limit
    // the picture would rightly be refused.
    ASSERT_GE(engine.deviceProperties.limits.maxImageDimension2D, 4100u) << "the driver's limit is too small here";
    const std::string output = printed_while([&] { load_texture(engine, "wide", "assets_export/wide.png"); });
    EXPECT_EQ(lines_starting(output, "Texture loaded successfully "),
              std::vector<std::string>{"Texture loaded successfully assets_export/wide.png"});
    EXPECT_EQ(engine.textures.at("wide").extent.width, 4100u);
    EXPECT_EQ(engine.textures.at("wide").extent.height, 1u);
}

// Content the production cannot do without stops start-up with status 1 and
// says what is wrong; nothing is drawn from a half-made resource.
TEST(AssetGpu, StartUpStopsOnMissingOrBrokenContent)
{
    // In this style the child process starts the test program afresh and runs this test again up
    // to the statement under test, instead of forking a process in which the driver may have
    // threads. The set-up lines are therefore repeated in each child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InScratchDir scratch;
    std::filesystem::create_directories("assets_export");
    write_text_file("assets_export/broken.png", "\x89PNG not really");
    GpuTestEngine gpu("Zar Mun asset test");
    VkEngine& engine = gpu.engine;
    // fail_startup writes to standard output; the death test reads standard error.
    EXPECT_EXIT((send_standard_output_to_error(), load_texture(engine, "Z", "assets_export/Z.png")),
                testing::ExitedWithCode(1),
                "Failed to load texture file assets_export/Z.png\n"
                "Start-up stopped: texture \"Z\" could not be loaded from assets_export/Z.png");
    // The comma expression runs only in the child, so neither the redirected output nor the exit
    // reaches this process.
    EXPECT_EXIT((send_standard_output_to_error(), load_texture(engine, "frame", "assets_export/broken.png")),
                testing::ExitedWithCode(1),
                "Failed to load texture file assets_export/broken.png\n"
                "Start-up stopped: texture \"frame\"");
    // Must stay ahead of write_planet_mesh below: it needs the planet file to be absent.
    EXPECT_EXIT((send_standard_output_to_error(), engine.create_meshes()), testing::ExitedWithCode(1),
                std::string("Mesh asset ") + production_content::planet_mesh_file + ": cannot be opened");

    BakedMesh bad = small_sphere();
    // Valid indices run from 0 to the vertex count less one, so the count itself is the smallest
    // value that is out of range.
    bad.indices.back() = uint32_t(bad.vertices.size());
    write_planet_mesh(".", bad, "test sphere");
    EXPECT_EXIT((send_standard_output_to_error(), engine.create_meshes()), testing::ExitedWithCode(1),
                std::string("Mesh asset ") + production_content::planet_mesh_file +
                    ": index [0-9]+ is [0-9]+, not below the vertex count");

    Mesh empty;
    EXPECT_EXIT((send_standard_output_to_error(), engine.upload_mesh(empty)), testing::ExitedWithCode(1),
                "no vertices or no indices");
    // The create_meshes calls above ran in child processes, so this engine must still hold no
    // mesh.
    EXPECT_TRUE(engine.meshes.empty());
}

// The upload's byte count is a 32-bit signed number: images whose size does
// not fit are refused instead of wrapping.
TEST(ImageSize, RefusesSizesBeyondThirtyTwoBits)
{
    // Four bytes a texel: 2 x 3 gives 24. A side of 23170 gives 2147395600, just under the signed
    // limit of 2147483647, while 23171 gives 2147580964 and is refused with 0. Zero and negative
    // sides give 0 too.
    const struct {
        int width;
        int height;
        int32_t expected;
    } cases[] = {
        {2, 3, 24},
        {1, 1, 4},
        {23170, 23170, 2147395600}, // the largest square that fits
        {23171, 23171, 0},
        {65536, 65536, 0}, // would wrap to exactly 0 in 32 bits
        {std::numeric_limits<int>::max(), 2, 0},
        {0, 5, 0},
        {5, -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vkutil::rgba8_image_size(c.width, c.height), c.expected) << c.width << " x " << c.height;
    }
}

// A picture is refused when either side is beyond the device's largest 2D
// image, with its size and the limit in the words of the failure line.
TEST(ImageSize, RefusesSidesBeyondTheDeviceLimit)
{
    // 16385 is one past the limit and is tried on each side alone, so a check of only the width or
    // only the height would fail. The last row shows that a side at the top of the int range is
    // still printed in full.
    const struct {
        int width;
        int height;
        uint32_t largestSide;
        const char* expected;
    } cases[] = {
        {16384, 16384, 16384, ""},
        {1, 1, 1, ""},
        {16385, 1, 16384, "16385 x 1 pixels, larger than the GPU's largest image (16384 x 16384)"},
        {1, 16385, 16384, "1 x 16385 pixels, larger than the GPU's largest image (16384 x 16384)"},
        {20000, 20000, 16384, "20000 x 20000 pixels, larger than the GPU's largest image (16384 x 16384)"},
        {std::numeric_limits<int>::max(), 2, 4096,
         "2147483647 x 2 pixels, larger than the GPU's largest image (4096 x 4096)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vkutil::image_size_refusal(c.width, c.height, c.largestSide), c.expected)
            << c.width << " x " << c.height << " on " << c.largestSide;
    }
}
