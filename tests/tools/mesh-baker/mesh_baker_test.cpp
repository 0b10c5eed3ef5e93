/*
 * Tests the mesh baker's parts: the glTF import, the nesting check that runs ahead of it, the
 * generated sphere and the mesh file the result is stored in. Most glTF tests start from
 * square_gltf(), a small valid document with its buffer embedded as base64, change it as JSON,
 * write it to a temporary directory and import it from there. Successful imports are compared with
 * square_vertices, which repeats the buffer's contents by hand; failed ones must return false with
 * a one-line error that starts with the path. The sphere is checked by properties that hold for
 * any size rather than against stored vertices.
 */
#include "assets/formats/mesh_asset.h"
#include "assets/formats/mesh_asset_writer.h"
#include "tests/support/temp_directory.h"
#include "tools/mesh-baker/gltf_import.h"
#include "tools/mesh-baker/json_depth.h"
#include "tools/mesh-baker/uv_sphere.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using nlohmann::json;

// Takes three bytes at a time as one 24-bit number and writes it as four characters of 6 bits
// each. The 156 bytes of the square make 52 groups, so 208 characters without padding.
std::string base64(const std::vector<uint8_t>& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero; the padding below marks them. Shifts bind tighter than
        // | and &, so the unbracketed parts group as intended.
        const uint32_t chunk = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                               (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        // A last group of one byte ends in "==", one of two bytes in a single '='.
        out += i + 1 < bytes.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

// The callers name T, as the plain integers in their lists would otherwise be deduced as int and
// take four bytes each instead of one or two.
template <typename T>
void append(std::vector<uint8_t>& out, std::initializer_list<T> values)
{
    for (T value : values) {
        const size_t at = out.size();
        out.resize(at + sizeof(T));
        // Copies the value in the machine's own byte order. glTF buffers are little-endian, so the
        // test data is right on little-endian machines.
        std::memcpy(out.data() + at, &value, sizeof(T));
    }
}

// A square of four vertices in two triangles: positions and normals as floats,
// colours as normalised RGBA bytes, uvs as floats, indices as unsigned shorts.
// Buffer layout: positions 0..47, normals 48..95, uvs 96..127, colours
// 128..143, indices 144..155.
json square_gltf()
{
    std::vector<uint8_t> buffer;
    append<float>(buffer, {0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0});
    append<float>(buffer, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    append<float>(buffer, {0, 1, 1, 1, 1, 0, 0, 0});
    // The last colour is 51, 102, 153, which divided by 255 gives the 0.2, 0.4, 0.6 of
    // square_vertices; the other three are pure red, green and blue. The alpha bytes have no
    // counterpart in MeshVertex.
    append<uint8_t>(buffer, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 51, 102, 153, 255});
    append<uint16_t>(buffer, {0, 1, 2, 0, 2, 3});
    // The offsets and lengths passed to this have to match the layout above; a change to one of
    // the append calls moves the views after it.
    const auto view = [](int offset, int length) {
        return json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    };
    // nlohmann reads a braced list as an object when each element is a pair that starts with a
    // string, and as an array otherwise, which explains the number of braces. Component type 5126
    // is float, 5121 unsigned byte and 5123 unsigned short; mode 4 is triangles. Accessors 0 to 3
    // are the vertex attributes and 4 the indices, an order the tests below rely on when they edit
    // by position.
    return json{
        {"asset", {{"version", "2.0"}}},
        {"buffers",
         {{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + base64(buffer)}}}},
        {"bufferViews", {view(0, 48), view(48, 48), view(96, 32), view(128, 16), view(144, 12)}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", 4},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {2, 3, 0}}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5126}, {"count", 4}, {"type", "VEC2"}},
          {{"bufferView", 3}, {"componentType", 5121}, {"normalized", true}, {"count", 4}, {"type", "VEC4"}},
          {{"bufferView", 4}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}, {"COLOR_0", 3}}},
              {"indices", 4},
              {"mode", 4}}}}}}},
    };
}

const std::vector<MeshVertex> square_vertices = {
    {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1}},
    {{2, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1}},
    {{2, 3, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0}},
    {{0, 3, 0}, {0, 0, 1}, {0.2f, 0.4f, 0.6f}, {0, 0}},
};

// Positions, normals and uvs are floats copied from the buffer and must match exactly. Colours are
// computed from bytes, so 51 / 255 may differ from 0.2f in the last bit and gets a tolerance.
void expect_same_vertices(const std::vector<MeshVertex>& actual, const std::vector<MeshVertex>& expected)
{
    // Stops here on a mismatch, as the loop would otherwise index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].position, expected[i].position);
        EXPECT_EQ(actual[i].normal, expected[i].normal);
        EXPECT_NEAR(glm::length(actual[i].colour - expected[i].colour), 0.0f, 1e-6f);
        EXPECT_EQ(actual[i].uv, expected[i].uv);
    }
}

// The file name is fixed, so a second call in the same directory replaces the first document.
std::string write_json(const TempDirectory& dir, const json& document)
{
    const std::string path = dir.file("model.gltf");
    const std::string text = document.dump();
    write_text_file(path, text);
    return path;
}

TEST(MeshBaker, GltfRoundTripThroughTheAssetFile)
{
    TempDirectory dir{"assets"};
    const std::string gltf_path = write_json(dir, square_gltf());
    BakedMesh baked;
    std::string error;
    ASSERT_TRUE(import_gltf(gltf_path, baked, &error)) << error;
    expect_same_vertices(baked.vertices, square_vertices);
    EXPECT_EQ(baked.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

    const std::string mesh_path = dir.file("square.mesh");
    ASSERT_TRUE(write_mesh_asset(mesh_path, baked.vertices, baked.indices, gltf_path, &error)) << error;
    Mesh loaded;
    ASSERT_TRUE(load_mesh_asset(mesh_path, loaded, &error)) << error;
    ASSERT_EQ(loaded.vertices.size(), baked.vertices.size());
    // Compares bytes, which is stricter than ==: a zero that changed its sign would be noticed.
    // The sizes were asserted to be equal just before, so the read stays within both arrays.
    EXPECT_EQ(std::memcmp(loaded.vertices.data(), baked.vertices.data(), baked.vertices.size() * sizeof(MeshVertex)),
              0);
    EXPECT_EQ(loaded.indices, baked.indices);
}

// A second primitive lands after the first, its indices moved past the first's
// vertices; without indices a primitive's vertices are taken in order.
TEST(MeshBaker, GltfPrimitivesAreJoined)
{
    TempDirectory dir{"assets"};
    json document = square_gltf();
    // These copies become accessors 5 and 6, after the five already there. They use the same
    // buffer views but stop after three of the four vertices, enough for one triangle.
    json positions = document["accessors"][0];
    json normals = document["accessors"][1];
    positions["count"] = 3;
    normals["count"] = 3;
    document["accessors"].push_back(positions);
    document["accessors"].push_back(normals);
    // Leaves out mode, which glTF defaults to triangles, and also colours, uvs and indices.
    document["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 5}, {"NORMAL", 6}}}});

    BakedMesh baked;
    std::string error;
    ASSERT_TRUE(import_gltf(write_json(dir, document), baked, &error)) << error;
    std::vector<MeshVertex> expected = square_vertices;
    for (int i = 0; i < 3; ++i) {
        // Missing colours become white and missing uvs zero.
        expected.push_back(MeshVertex{square_vertices[i].position, {0, 0, 1}, {1, 1, 1}, {0, 0}});
    }
    expect_same_vertices(baked.vertices, expected);
    // The second primitive's own 0, 1, 2 are moved by the four vertices before it and become 4, 5,
    // 6.
    EXPECT_EQ(baked.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
}

// edit turns the valid square into the faulty document; error_part is a piece of the message
// expected for it.
struct GltfRejection {
    const char* name;
    std::function<void(json&)> edit;
    const char* error_part;
};

TEST(MeshBaker, GltfRejections)
{
    // The huge numbers are chosen around 64-bit overflow. 2^62 elements of 12 bytes wrap to a span
    // of 0. An accessor offset of 2^64 - 4 plus its 32 bytes wraps to 28, which would look as if
    // it were inside its view, and a view offset of 2^64 - 8 plus 16 wraps to 8. The bounds
    // therefore have to be checked without letting a sum or product wrap.
    const std::vector<GltfRejection> cases = {
        {"line primitives", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 1; }, "has mode 1"},
        {"triangle strips", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 5; }, "has mode 5"},
        {"no positions", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
         "no POSITION"},
        {"no normals", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"].erase("NORMAL"); }, "no NORMAL"},
        {"sparse positions",
         [](json& d) {
             // The buffer views named here exist, so the document is refused for being sparse and
             // not for a bad reference.
             d["accessors"][0]["sparse"] = {{"count", 1},
                                            {"indices", {{"bufferView", 4}, {"componentType", 5123}}},
                                            {"values", {{"bufferView", 0}}}};
         },
         "sparse"},
        {"positions as bytes", [](json& d) { d["accessors"][0]["componentType"] = 5121; }, "component type"},
        {"uvs of the wrong width", [](json& d) { d["accessors"][2]["type"] = "VEC3"; }, "element type"},
        {"accessor past its view", [](json& d) { d["accessors"][1]["count"] = 5; },
         "accessor 1 (primitive 0 NORMAL): 5 elements of 12 bytes, 12 apart, from byte 0 reach outside the 48 bytes "
         "of buffer view 1"},
        {"count whose span wraps 64 bits", [](json& d) { d["accessors"][0]["count"] = 6148914691236517376u; },
         "accessor 0 (primitive 0 POSITION): 6148914691236517376 elements of 12 bytes"},
        {"count of 2^62", [](json& d) { d["accessors"][0]["count"] = uint64_t(1) << 62; },
         "accessor 0 (primitive 0 POSITION): 4611686018427387904 elements"},
        {"index count of 2^62", [](json& d) { d["accessors"][4]["count"] = uint64_t(1) << 62; },
         "accessor 4 (primitive 0 indices): 4611686018427387904 elements"},
        {"accessor offset near 2^64", [](json& d) { d["accessors"][2]["byteOffset"] = UINT64_MAX - 3; },
         "accessor 2 (primitive 0 TEXCOORD_0): 4 elements of 8 bytes, 8 apart, from byte 18446744073709551612"},
        {"stride past 2^63", [](json& d) { d["bufferViews"][1]["byteStride"] = (uint64_t(1) << 63) + 12; },
         "cannot read glTF: Invalid `byteStride'"},
        {"stride shorter than an element", [](json& d) { d["bufferViews"][0]["byteStride"] = 4; },
         "accessor 0 (primitive 0 POSITION) has elements of 12 bytes but buffer view 0 places them 4 bytes apart"},
        {"view past its buffer", [](json& d) { d["bufferViews"][4]["byteLength"] = 400; },
         "accessor 4 (primitive 0 indices): buffer view 4 (400 bytes from byte 144) reaches outside the 156 bytes "
         "of buffer 0"},
        {"view offset near 2^64", [](json& d) { d["bufferViews"][3]["byteOffset"] = UINT64_MAX - 7; },
         "accessor 3 (primitive 0 COLOR_0): buffer view 3 (16 bytes from byte 18446744073709551608) reaches outside"},
        {"buffer named by a folder", [](json& d) { d["buffers"][0]["uri"] = "."; }, "cannot read glTF"},
        {"buffer file missing", [](json& d) { d["buffers"][0]["uri"] = "missing.bin"; }, "cannot read glTF"},
        {"fewer colours than positions", [](json& d) { d["accessors"][3]["count"] = 3; },
         "COLOR_0 has a different count"},
        {"index beyond the vertices",
         [](json& d) {
             // Cuts all four attributes to two vertices, not just the positions, or the differing
             // counts would be reported first. The indices start 0, 1, 2, so 2 is the first one
             // out of range.
             for (int accessor = 0; accessor < 4; ++accessor) {
                 d["accessors"][accessor]["count"] = 2;
             }
         },
         "has index 2, beyond its 2 vertices"},
        {"indices not whole triangles", [](json& d) { d["accessors"][4]["count"] = 5; }, "not whole triangles"},
        {"two meshes", [](json& d) { d["meshes"].push_back(d["meshes"][0]); }, "holds 2 meshes"},
        {"not glTF", [](json& d) { d = json::array(); }, "cannot read glTF"},
    };
    TempDirectory dir{"assets"};
    for (const GltfRejection& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        // Built anew for each case, so one edit cannot leak into the next.
        json document = square_gltf();
        test_case.edit(document);
        BakedMesh baked;
        std::string error;
        const std::string path = write_json(dir, document);
        EXPECT_FALSE(import_gltf(path, baked, &error));
        // rfind with position 0 tests for a prefix: the message has to begin with the path.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(test_case.error_part), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // A refused import must not leave part of a mesh in the caller's object, including cases
        // where the fault shows only in the indices.
        EXPECT_TRUE(baked.vertices.empty());
    }
}

// A glTF nested deeper than tinygltf's recursion can take (it ran the baker
// out of stack) is refused before tinygltf sees it, as text or in a .glb.
TEST(MeshBaker, GltfNestedTooDeepIsRefused)
{
    const std::string text = square_gltf().dump();
    // Drops the document's closing brace, adds an "extras" member of 200000 nested arrays and
    // closes the object again. The brackets are balanced, so depth is the one thing wrong with the
    // text.
    const std::string nested =
        text.substr(0, text.size() - 1) + ",\"extras\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // A .glb starts with the magic, version 2 and a total length, which stays 0 here; then come
    // the length of the first chunk, its type "JSON" and the text. The depth message is expected
    // all the same, so the check must not depend on the total length.
    std::vector<uint8_t> glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    append<uint32_t>(glb, {uint32_t(nested.size())});
    glb.insert(glb.end(), {'J', 'S', 'O', 'N'});
    glb.insert(glb.end(), nested.begin(), nested.end());
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {{"deep.gltf", {nested.begin(), nested.end()}}, {"deep.glb", glb}};
    TempDirectory dir{"assets"};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = dir.file(file.name);
        write_bytes(path, file.bytes);
        BakedMesh baked;
        std::string error;
        EXPECT_FALSE(import_gltf(path, baked, &error));
        // The whole message is compared, so both kinds of file have to be refused by the same
        // check.
        EXPECT_EQ(error, path + ": cannot read glTF: its JSON nests deeper than 128 levels");
    }
}

TEST(MeshBaker, JsonNestingDepthCountsBracketsOutsideStrings)
{
    // The result is the deepest point reached, with braces and square brackets counted alike: in
    // the fourth case the array, the object, the inner array and the inner object make 4. Closing
    // brackets with nothing open are ignored, so the last case counts its two opening ones from 0
    // and gives 2.
    const struct {
        const char* text;
        size_t depth;
    } cases[] = {
        {"", 0},
        {"12", 0},
        {"{}", 1},
        {"[[], {\"a\": [{}]}]", 4},
        {"\"[[[{{\"", 0},
        {"[\"\\\"[[\"]", 1},     // an escaped quote does not end the string
        {"[\"\\\\\", [[]]]", 3}, // an escaped backslash does not escape the quote
        {"]]}[[", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_nesting_depth(c.text), c.depth) << c.text;
    }
}

TEST(MeshBaker, SphereGeometry)
{
    // The second case is the smallest sphere allowed, 3 segments and 2 rings: 2 * 3 + 1 * 4 = 10
    // vertices and 6 * 3 * 1 = 18 indices, or six triangles.
    const struct {
        float radius;
        int segments;
        int rings;
    } cases[] = {{12.0f, 128, 64}, {1.0f, 3, 2}, {0.25f, 7, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.segments << " " << c.rings);
        BakedMesh sphere;
        std::string error;
        ASSERT_TRUE(make_uv_sphere(c.radius, c.segments, c.rings, sphere, &error)) << error;
        // Two poles of one vertex per column, the rings between with the seam column twice.
        EXPECT_EQ(sphere.vertices.size(), size_t(2 * c.segments + (c.rings - 1) * (c.segments + 1)));
        // Each of the two caps has one triangle per segment and each of the rings - 2 bands
        // between them two, which makes 2 * segments * (rings - 1) triangles of three indices.
        EXPECT_EQ(sphere.indices.size(), size_t(6 * c.segments * (c.rings - 1)));

        // Both start at the far end of the range, so the first vertex counted replaces them.
        float lowest_u = 1.0f;
        float highest_u = 0.0f;
        for (const MeshVertex& v : sphere.vertices) {
            EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
            // Puts the centre at the origin and the normal along the position; the tolerance grows
            // with the radius because float error does.
            EXPECT_NEAR(glm::length(v.position - v.normal * c.radius), 0.0f, 1e-5f * c.radius);
            EXPECT_TRUE(v.uv.x >= 0.0f && v.uv.x <= 1.0f && v.uv.y >= 0.0f && v.uv.y <= 1.0f)
                << v.uv.x << ", " << v.uv.y;
            // Leaves out the poles, so the full range of u has to come from the rings, where the
            // seam column is doubled: one copy has u = 0 and the other u = 1.
            if (std::abs(v.normal.y) < 0.999f) {
                lowest_u = std::min(lowest_u, v.uv.x);
                highest_u = std::max(highest_u, v.uv.x);
            }
        }
        EXPECT_EQ(lowest_u, 0.0f);
        EXPECT_EQ(highest_u, 1.0f);

        // Every triangle turns counter-clockwise seen from outside and none
        // spans the seam (its u values lie within one column).
        for (size_t t = 0; t < sphere.indices.size(); t += 3) {
            // at() throws on an index beyond the vertices, so this loop checks the index range as
            // well.
            const MeshVertex& a = sphere.vertices.at(sphere.indices[t]);
            const MeshVertex& b = sphere.vertices.at(sphere.indices[t + 1]);
            const MeshVertex& d = sphere.vertices.at(sphere.indices[t + 2]);
            // The cross product points to the side from which a, b, d turn counter-clockwise. The
            // sum of the corners points away from the origin, the sphere's centre, so a positive
            // dot product means facing outwards. A triangle without area gives 0 and fails too.
            const glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
            EXPECT_GT(glm::dot(face, a.position + b.position + d.position), 0.0f) << "triangle " << t / 3;
            // A triangle joined across the seam would run from the last column back to u = 0: with
            // 3 segments it would span 2/3 where 1/3 is allowed.
            const float u_span = std::max({a.uv.x, b.uv.x, d.uv.x}) - std::min({a.uv.x, b.uv.x, d.uv.x});
            EXPECT_LE(u_span, 1.0f / float(c.segments) + 1e-6f) << "triangle " << t / 3;
        }
    }
}

TEST(MeshBaker, SphereRejections)
{
    // Each row has one bad argument, and the message must name it. NaN needs its own row because a
    // comparison such as radius <= 0 is false for it; infinity passes that comparison as well. The
    // segment and ring counts lie one step outside their limits at both ends: 3 segments and 2
    // rings are accepted above.
    const struct {
        float radius;
        int segments;
        int rings;
        const char* error_part;
    } cases[] = {
        {0.0f, 8, 8, "radius"},          {-1.0f, 8, 8, "radius"},
        {std::nanf(""), 8, 8, "radius"}, {INFINITY, 8, 8, "radius"},
        {1.0f, 2, 8, "segments"},        {1.0f, uv_sphere_max_divisions + 1, 8, "segments"},
        {1.0f, 8, 1, "rings"},           {1.0f, 8, uv_sphere_max_divisions + 1, "rings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.segments << " " << c.rings);
        BakedMesh sphere;
        std::string error;
        EXPECT_FALSE(make_uv_sphere(c.radius, c.segments, c.rings, sphere, &error));
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
}

} // namespace
