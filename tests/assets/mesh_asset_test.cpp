/*
 * Checks that mesh assets survive the trip from vertices and indices to container bytes and back,
 * and that bad ones are refused with a useful message. The starting point is a container made by
 * the real writer from a ten-vertex sample; table entries then alter its metadata, blob or tag.
 * Loader cases go through a file on disk into a mesh that already holds data, so both the result
 * and the untouched state after a failure can be seen. Metadata cases parse the container in
 * memory and look at the converted values. The remaining tests pin the byte layout and the
 * writer's own metadata against numbers worked out by hand.
 */
#include "assets/formats/mesh_asset.h"
#include "assets/formats/mesh_asset_writer.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>

namespace {

using nlohmann::json;

// Ten vertices and six indices: 440 + 24 bytes, every float different.
std::vector<MeshVertex> sample_vertices()
{
    std::vector<MeshVertex> vertices(10);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const float f = float(i) * 11.0f;
        // Vertex i gets the eleven consecutive values from 11 * i to 11 * i + 10, so vertex 1 runs
        // from 11 to 21 and vertex 9 ends at 109. A wrong stride or field offset therefore changes
        // the bytes compared.
        vertices[i] = MeshVertex{{f, f + 1, f + 2}, {f + 3, f + 4, f + 5}, {f + 6, f + 7, f + 8}, {f + 9, f + 10}};
    }
    return vertices;
}

// Holds 0 and 9, the lowest and highest index ten vertices allow, in no sorted order, so a check
// that is off by one or a lost order shows up.
const std::vector<uint32_t> sample_indices{9, 0, 4, 1, 8, 2};

// The writer is expected to take whatever the tests pass, including an index past the end and
// empty lists: refusing those meshes is tested on the loader.
AssetContainer make_asset(const std::vector<MeshVertex>& vertices, const std::vector<uint32_t>& indices)
{
    AssetContainer container;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failure the container is still returned and the test goes on.
    EXPECT_TRUE(make_mesh_asset(vertices, indices, "sample.gltf", container, &error)) << error;
    return container;
}

AssetContainer sample_asset()
{
    return make_asset(sample_vertices(), sample_indices);
}

// Goes through parse and dump, so the container must still hold valid JSON: json::parse throws
// otherwise. The blob is left alone, which is how cases get sizes or a compression name that
// disagree with it.
void edit_metadata(AssetContainer& container, const std::function<void(json&)>& edit)
{
    json metadata = json::parse(container.metadata);
    edit(metadata);
    container.metadata = metadata.dump();
}

// The decoded form of the sample's blob: 440 bytes of vertices, then 24 bytes of indices with no
// gap. It serves both as an uncompressed blob and as the expected result of decompression.
std::vector<uint8_t> raw_sample_bytes()
{
    const auto vertices = sample_vertices();
    std::vector<uint8_t> raw(vertices.size() * sizeof(MeshVertex) + sample_indices.size() * sizeof(uint32_t));
    std::memcpy(raw.data(), vertices.data(), vertices.size() * sizeof(MeshVertex));
    std::memcpy(raw.data() + vertices.size() * sizeof(MeshVertex), sample_indices.data(),
                sample_indices.size() * sizeof(uint32_t));
    return raw;
}

// Compares bits, not float values, so 0 and -0 would count as different. The size test comes first
// because memcmp reads as many bytes from b as a holds.
bool same_bytes(const std::vector<MeshVertex>& a, const std::vector<MeshVertex>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(MeshVertex)) == 0;
}

// A mesh that already holds something, to see that a failed load leaves it be.
Mesh sentinel_mesh()
{
    Mesh mesh;
    // One vertex at -7 and three indices match neither the sample's values nor its counts of 10
    // and 6, so a load that writes part of its result before failing is noticed.
    mesh.vertices = {MeshVertex{{-7, -7, -7}, {}, {}, {}}};
    mesh.indices = {0, 0, 0};
    return mesh;
}

// One row of the loader table. The change may edit the container in place or replace it whole, and
// error_part is a fragment looked for anywhere in the message.
struct ContainerCase {
    const char* name;
    std::function<void(AssetContainer&)> change; // applied to the ten-vertex sample
    const char* error_part;                      // nullptr: loads as the sample
};

// Rows that alter a size keep the 464-byte sample blob, so the expected totals follow from the
// edit: 484 + 24 = 508, and 440 + 20 = 460. LZ4 expands a block at most about 255 times, so 44 *
// 40000000 = 1760000000 bytes cannot come out of a blob of a few hundred bytes.
const std::vector<ContainerCase> container_cases = {
    {"well formed", [](AssetContainer&) {}, nullptr},
    {"any version", [](AssetContainer& c) { c.version = -123456789; }, nullptr},
    {"P32N8C8V16 still read as 44-byte records",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_format"] = "P32N8C8V16"; }); }, nullptr},
    {"unknown vertex format read as 44-byte records",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_format"] = "XYZ"; }); }, nullptr},
    {"index_size 2 ignored", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["index_size"] = 2; }); },
     nullptr},
    {"eight bounds", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["bounds"].push_back(99); }); }, nullptr},
    {"other keys ignored", [](AssetContainer& c) { edit_metadata(c, [](json& m) {
                                                       m["extra"] = {1, 2};
                                                   }); }, nullptr},
    {"lower-case lz4 with the raw bytes",
     [](AssetContainer& c) {
         // Compression names other than the exact "LZ4" are read as none, so the blob must then be
         // the 464 raw bytes. The next row keeps the compressed blob under the same name and has
         // to fail.
         edit_metadata(c, [](json& m) { m["compression"] = "lz4"; });
         c.blob = raw_sample_bytes();
     },
     nullptr},
    {"lower-case lz4 with an LZ4 blob",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["compression"] = "lz4"; }); },
     "compression is not \"LZ4\""},
    {"not JSON", [](AssetContainer& c) { c.metadata = "{\"vertex_buffer_size\": 440,"; }, "not valid JSON"},
    {"empty metadata", [](AssetContainer& c) { c.metadata.clear(); }, "not valid JSON"},
    {"not an object", [](AssetContainer& c) { c.metadata = "[440, 24]"; }, "not a JSON object"},
    {"missing original_file", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m.erase("original_file"); }); },
     "\"original_file\" is missing"},
    {"size given as true", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_buffer_size"] = true; }); },
     "\"vertex_buffer_size\" must be a number"},
    {"size beyond 64 bits", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["index_buffer_size"] = 1e30; }); },
     "\"index_buffer_size\" must be a number"},
    {"compression given as a number",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["compression"] = 1; }); },
     "\"compression\" must be a string"},
    {"six bounds", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["bounds"] = {1, 2, 3, 4, 5, 6}; }); },
     "\"bounds\" must be an array of at least seven numbers"},
    {"a bound that is text", [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["bounds"][3] = "4"; }); },
     "\"bounds\" must be"},
    {"vertex size not whole records",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_buffer_size"] = 441; }); },
     "not a whole number of 44-byte vertices"},
    {"index size not whole records",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["index_buffer_size"] = 23; }); },
     "not a whole number of 4-byte indices"},
    {"blob decompresses to fewer bytes than declared",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_buffer_size"] = 484; }); },
     "does not decompress to exactly 508 bytes"},
    {"blob decompresses to more bytes than declared",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["index_buffer_size"] = 20; }); },
     "does not decompress to exactly 460 bytes"},
    {"damaged LZ4 blob", [](AssetContainer& c) { c.blob.pop_back(); }, "does not decompress"},
    {"declared size no LZ4 block can reach",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["vertex_buffer_size"] = 44 * 40000000ull; }); },
     "cannot hold"},
    {"sizes beyond what one block can hold",
     [](AssetContainer& c) { edit_metadata(c, [](json& m) { m["index_buffer_size"] = 1ull << 40; }); }, "larger than"},
    {"index not below the vertex count",
     [](AssetContainer& c) {
         // Ten vertices allow indices 0 to 9, so 10 is the smallest bad value. It stands last, at
         // position 2, so the check has to reach the end of the list.
         c = make_asset(sample_vertices(), {0, 1, 10});
     },
     "index 2 is 10, not below the vertex count 10"},
    {"no indices", [](AssetContainer& c) { c = make_asset(sample_vertices(), {}); }, "no vertices or no indices"},
    {"no vertices", [](AssetContainer& c) { c = make_asset({}, {}); }, "no vertices or no indices"},
    {"tag off in byte 0", [](AssetContainer& c) { c.type_tag[0] = 'N'; }, "type tag is \"NESH\""},
    {"tag off in byte 3", [](AssetContainer& c) { c.type_tag[3] = 'I'; }, "type tag is \"MESI\""},
};

TEST(MeshAsset, ContainerCases)
{
    TempDirectory dir{"assets"};
    const std::string path = dir.file("case.mesh");
    for (const ContainerCase& test_case : container_cases) {
        SCOPED_TRACE(test_case.name);
        // Built anew for each case, so one row's change cannot leak into the next. The file path
        // is shared and simply overwritten.
        AssetContainer container = sample_asset();
        test_case.change(container);
        std::string error;
        // Writing has to succeed even for broken metadata or a wrong tag, otherwise the loader
        // would not be what refuses the case. A failure here ends the whole table, not just this
        // row.
        ASSERT_TRUE(write_asset_container(path, container, &error)) << error;

        // Successful cases start from the filled mesh too, which shows that loading replaces the
        // old contents rather than appending to them.
        Mesh mesh = sentinel_mesh();
        const bool loaded = load_mesh_asset(path, mesh, &error);
        if (!test_case.error_part) {
            ASSERT_TRUE(loaded) << error;
            EXPECT_TRUE(same_bytes(mesh.vertices, sample_vertices()));
            EXPECT_EQ(mesh.indices, sample_indices);
            continue;
        }
        EXPECT_FALSE(loaded);
        // The message must name the file it is about, then give the reason, all on one line.
        EXPECT_NE(error.find("Mesh asset " + path + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(test_case.error_part), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The mesh may be assigned only once every check has passed; cases such as the bad index
        // fail late, after the blob has been decoded.
        EXPECT_TRUE(same_bytes(mesh.vertices, sentinel_mesh().vertices));
        EXPECT_EQ(mesh.indices, sentinel_mesh().indices);
    }
}

// Files cut short: the header itself, or the lengths it declares.
TEST(MeshAsset, ShortFilesAreRejected)
{
    TempDirectory dir{"assets"};
    const std::vector<uint8_t> whole = serialize_asset_container(sample_asset());
    // Lengths 0, 3 and 15 end inside the header. At 16 the header is complete but the metadata and
    // blob it declares are absent, and at one less than the whole only the blob's last byte is
    // lacking.
    const struct {
        size_t length;
        const char* error_part;
    } cases[] = {
        {0, "shorter than the 16-byte asset header"},
        {3, "shorter than the 16-byte asset header"},
        {15, "shorter than the 16-byte asset header"},
        {16, "truncated"},
        {whole.size() - 1, "truncated"},
    };
    for (const auto& test_case : cases) {
        SCOPED_TRACE(test_case.length);
        const std::string path = dir.file("short.mesh");
        write_bytes(path, std::vector<uint8_t>(whole.begin(), whole.begin() + test_case.length));
        Mesh mesh = sentinel_mesh();
        std::string error;
        EXPECT_FALSE(load_mesh_asset(path, mesh, &error));
        EXPECT_NE(error.find(test_case.error_part), std::string::npos) << error;
        EXPECT_EQ(mesh.indices, sentinel_mesh().indices);
    }

    Mesh mesh = sentinel_mesh();
    std::string error;
    // A file that does not exist must be reported as such, not as an empty or short one, and must
    // leave the mesh alone as well.
    EXPECT_FALSE(load_mesh_asset(dir.file("absent.mesh"), mesh, &error));
    EXPECT_NE(error.find("absent.mesh: cannot be opened"), std::string::npos) << error;
    EXPECT_EQ(mesh.indices, sentinel_mesh().indices);
}

// The container's bytes on disk, laid out by hand: the writer and reader must
// agree with the documented layout, not merely with each other.
TEST(MeshAsset, ContainerLayoutOnDisk)
{
    AssetContainer container;
    std::memcpy(container.type_tag.data(), "MESH", 4);
    // A negative version shows the sign and byte order: -2 is 0xFFFFFFFE, stored lowest byte first
    // as FE FF FF FF.
    container.version = -2;
    container.metadata = "{}";
    container.blob = {0xAB, 0xCD, 0xEF};
    // Four fields of four bytes make the 16-byte header: tag, version, metadata length 2 and blob
    // length 3. The metadata and then the blob follow without padding or terminator, 21 bytes in
    // all.
    const std::vector<uint8_t> expected = {'M', 'E', 'S', 'H', 0xFE, 0xFF, 0xFF, 0xFF, 2,    0,   0,
                                           0,   3,   0,   0,   0,    '{',  '}',  0xAB, 0xCD, 0xEF};
    EXPECT_EQ(serialize_asset_container(container), expected);

    AssetContainer parsed;
    std::string error;
    ASSERT_TRUE(parse_asset_container(expected, parsed, &error)) << error;
    EXPECT_EQ(parsed.type_tag, container.type_tag);
    EXPECT_EQ(parsed.version, -2);
    EXPECT_EQ(parsed.metadata, "{}");
    EXPECT_EQ(parsed.blob, container.blob);
}

// The indices are the bytes right after vertex_buffer_size in the decoded data.
TEST(MeshAsset, IndicesStartAtTheVertexBufferSize)
{
    const AssetContainer container = sample_asset();
    const MeshAssetInfoResult parsed = parse_mesh_asset_info(container);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.info.vertex_buffer_size, 440u);
    EXPECT_EQ(parsed.info.index_buffer_size, 24u);
    std::vector<uint8_t> decoded(464);
    // Decodes with LZ4 directly instead of the loader, so the writer's layout is checked on its
    // own. The call returns the number of bytes produced, or a negative value on error or if they
    // exceed the 464 given, so equality means exactly 440 + 24 bytes.
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(container.blob.data()),
                                  reinterpret_cast<char*>(decoded.data()), int(container.blob.size()), 464),
              464);
    EXPECT_EQ(decoded, raw_sample_bytes());
}

// One row of the conversion table: edit alters the sample's JSON, and check looks at the fields
// parsed from it.
struct InfoCase {
    const char* name;
    std::function<void(json&)> edit;
    std::function<void(const MeshAssetInfo&)> check;
};

TEST(MeshAsset, MetadataConversions)
{
    // Integers narrow to eight bits by wrapping: 258 is 256 + 2 and gives 2, while -1 gives 255. A
    // float loses its fraction first, so -257.9 becomes -257, and -257 + 512 = 255. A bound of
    // -1e300 is too large for a float and becomes minus infinity rather than an error.
    const std::vector<InfoCase> cases = {
        {"sizes as floating point are truncated",
         [](json& m) {
             m["vertex_buffer_size"] = 440.9;
             m["index_buffer_size"] = 24.0;
         },
         [](const MeshAssetInfo& i) {
             EXPECT_EQ(i.vertex_buffer_size, 440u);
             EXPECT_EQ(i.index_buffer_size, 24u);
         }},
        {"index_size true", [](json& m) { m["index_size"] = true; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.index_size, 1); }},
        {"index_size keeps its low eight bits", [](json& m) { m["index_size"] = 258; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.index_size, 2); }},
        {"index_size -1", [](json& m) { m["index_size"] = -1; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.index_size, 255); }},
        {"index_size float truncated toward zero", [](json& m) { m["index_size"] = -257.9; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.index_size, 255); }},
        {"compression is case-sensitive", [](json& m) { m["compression"] = "lz4"; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.compression, AssetCompression::none); }},
        {"compression with trailing text", [](json& m) { m["compression"] = "LZ4 "; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.compression, AssetCompression::none); }},
        {"format P32N8C8V16", [](json& m) { m["vertex_format"] = "P32N8C8V16"; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.vertex_format, MeshVertexFormat::P32N8C8V16); }},
        {"unknown format", [](json& m) { m["vertex_format"] = "pncv_f32"; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.vertex_format, MeshVertexFormat::unknown); }},
        {"eight bounds keep seven, true and false as 1 and 0",
         [](json& m) {
             m["bounds"] = json::array({1.5, true, false, -4, 5, 6, 7, 8});
         },
         [](const MeshAssetInfo& i) {
             // The extra parentheses keep the commas inside the braces from being taken as
             // separators between macro arguments.
             EXPECT_EQ(i.bounds, (MeshBounds{1.5f, 1, 0, -4, 5, 6, 7}));
         }},
        {"a bound beyond the float range", [](json& m) { m["bounds"][0] = -1e300; },
         [](const MeshAssetInfo& i) { EXPECT_EQ(i.bounds[0], -std::numeric_limits<float>::infinity()); }},
    };
    for (const InfoCase& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        AssetContainer container = sample_asset();
        edit_metadata(container, test_case.edit);
        const MeshAssetInfoResult parsed = parse_mesh_asset_info(container);
        // Must stop here on failure, since the checks below would otherwise judge an info that was
        // not filled in properly.
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        test_case.check(parsed.info);
    }
}

// The writer's metadata: the sizes, the LZ4 tag, the format and the bounds
// (centre, half-extents, enclosing radius) of what it was given.
TEST(MeshAssetWriter, MetadataDescribesTheMesh)
{
    // Only positions are set, as the expected bounds follow from them alone. The sizes are 3 * 44
    // = 132 and 3 * 4 = 12 bytes.
    std::vector<MeshVertex> vertices(3);
    vertices[0].position = {1, 2, 3};
    vertices[1].position = {5, -2, 3};
    vertices[2].position = {3, 0, 7};
    const AssetContainer container = make_asset(vertices, {0, 1, 2});
    const MeshAssetInfoResult parsed = parse_mesh_asset_info(container);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.info.vertex_buffer_size, 132u);
    EXPECT_EQ(parsed.info.index_buffer_size, 12u);
    EXPECT_EQ(parsed.info.index_size, 4);
    EXPECT_EQ(parsed.info.compression, AssetCompression::LZ4);
    EXPECT_EQ(parsed.info.vertex_format, MeshVertexFormat::PNCV_F32);
    EXPECT_EQ(parsed.info.original_file, "sample.gltf");
    // Box from (1, -2, 3) to (5, 2, 7): centre (3, 0, 5), half-extents (2, 2, 2);
    // the farthest vertices lie sqrt(4 + 4 + 4) from the centre.
    const MeshBounds expected{3, 0, 5, 2, 2, 2, std::sqrt(12.0f)};
    // EXPECT_FLOAT_EQ allows a few units of rounding, which the radius needs because it comes from
    // a square root. The third vertex is only 2 from the centre, so it does not set the radius.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(parsed.info.bounds[i], expected[i]) << "bound " << i;
    }
    // The tag is four bare characters without a closing zero, so exactly four bytes are compared.
    EXPECT_EQ(std::memcmp(container.type_tag.data(), "MESH", 4), 0);
}

} // namespace
