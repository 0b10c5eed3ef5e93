/*
 * Turns a glTF file, as text or in binary form, into one vertex list and one triangle index list.
 * The bytes are read under a size limit, the nesting of the JSON is checked, tinygltf parses it,
 * and the primitives of the single mesh are then appended one after another. The offsets, counts
 * and indices used for the geometry are checked against the real data before it is read through
 * them. A problem on the way is thrown as an error text and caught in one place, which puts the
 * file's name in front and returns false.
 */
#include "tools/mesh-baker/gltf_import.h"

// Only geometry is baked: images are neither decoded nor written.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "tools/mesh-baker/json_depth.h"
#include "tools/tool-support/input_file.h"

namespace {

using tinygltf::Accessor;
using tinygltf::Model;

// Thrown by the helpers here and caught in import_gltf_source. The text leaves out the file's
// name, which is added there.
struct BakeError {
    std::string text;
};

// Reports success without decoding, so a file that has textures still loads for its geometry.
bool ignore_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    return true;
}

bool has_extension(const std::string& path, const char* extension)
{
    // The extension must be given in lower case, as only the path's end is lowered: "RIG.GLB"
    // matches ".glb".
    const size_t length = std::strlen(extension);
    if (path.size() < length) {
        return false;
    }
    std::string tail = path.substr(path.size() - length);
    for (char& c : tail) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // may hold in a non-ASCII name.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == extension;
}

// Where an accessor's elements lie in its buffer, every byte checked.
struct ElementSpan {
    // Points into the model's own buffer, so a span may be used only while the model lives
    // unchanged.
    const unsigned char* first = nullptr;
    // Bytes from the start of one element to the start of the next, at least the size of an
    // element.
    size_t stride = 0;
    size_t count = 0;
};

// Whether `count` elements of `element_size` bytes, `stride` apart, starting
// `offset` bytes in, fit in `length` bytes. Worked without overflow: the
// counts come straight from the file and may be anything up to 2^64 - 1.
bool elements_fit(uint64_t offset, uint64_t count, uint64_t stride, uint64_t element_size, uint64_t length)
{
    if (offset > length)
        return false;
    // Cannot wrap, since the offset was just found to be no larger than the length.
    const uint64_t room = length - offset;
    if (count == 0)
        return true;
    if (element_size > room)
        return false;
    // The last element needs only its own size, not a whole stride. Two elements of 12 bytes, 16
    // apart, fit in 28 bytes: (28 - 12) / 16 = 1, which is count - 1. In 27 bytes the division
    // gives 0 and they do not. The stride must not be 0.
    return count - 1 <= (room - element_size) / stride;
}

std::string accessor_name(int accessor_index, const std::string& what)
{
    return "accessor " + std::to_string(accessor_index) + " (" + what + ")";
}

ElementSpan locate_elements(const Model& model, int accessor_index, const std::string& what)
{
    // The index is used unchecked here; both callers have already tested it against the accessor
    // list.
    const Accessor& accessor = model.accessors[size_t(accessor_index)];
    const std::string name = accessor_name(accessor_index, what);
    // A sparse accessor keeps some of its values in a separate list, so reading its buffer view
    // alone would give wrong ones.
    if (accessor.sparse.isSparse) {
        throw BakeError{name + " is sparse, which the baker does not take"};
    }
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
        throw BakeError{name + " has no buffer view"};
    }
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const std::string view_name = "buffer view " + std::to_string(accessor.bufferView);
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        throw BakeError{name + ": " + view_name + " refers to a buffer that does not exist"};
    }
    const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
    // The whole view, as one element of its own length, within the buffer.
    if (!elements_fit(view.byteOffset, 1, 1, view.byteLength, data.size())) {
        throw BakeError{name + ": " + view_name + " (" + std::to_string(view.byteLength) + " bytes from byte " +
                        std::to_string(view.byteOffset) + ") reaches outside the " + std::to_string(data.size()) +
                        " bytes of buffer " + std::to_string(view.buffer)};
    }
    // Both lookups give a negative number for a code they do not know. That has to be caught
    // before the product below, where the cast to unsigned would make it huge.
    const int component_size = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
    if (component_size <= 0 || components <= 0) {
        throw BakeError{name + " has an unknown component type or element type"};
    }
    const uint64_t element_size = uint64_t(component_size) * uint64_t(components);
    // A stride of 0 in the file means that the elements lie directly one after another.
    const uint64_t stride = view.byteStride ? view.byteStride : element_size;
    // Refuses overlapping elements. It also keeps the stride above 0, which the division in
    // elements_fit needs.
    if (stride < element_size) {
        throw BakeError{name + " has elements of " + std::to_string(element_size) + " bytes but " + view_name +
                        " places them " + std::to_string(stride) + " bytes apart"};
    }
    // The accessor's offset counts from the start of the view, so it is held against the view's
    // length. The view was found to lie within the buffer above, so the elements do too.
    if (!elements_fit(accessor.byteOffset, accessor.count, stride, element_size, view.byteLength)) {
        throw BakeError{name + ": " + std::to_string(accessor.count) + " elements of " + std::to_string(element_size) +
                        " bytes, " + std::to_string(stride) + " apart, from byte " +
                        std::to_string(accessor.byteOffset) + " reach outside the " + std::to_string(view.byteLength) +
                        " bytes of " + view_name};
    }
    return ElementSpan{data.data() + view.byteOffset + accessor.byteOffset, size_t(stride), accessor.count};
}

template <typename T>
T read_component(const unsigned char* at)
{
    T value;
    // Copied and not read through a cast pointer, since the bytes may lie at an address not
    // aligned for T.
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Each element as `want` floats: float components as they stand, normalised
// unsigned bytes and shorts scaled to [0, 1]. Extra components (a colour's
// alpha) are dropped.
std::vector<float> read_floats(const Model& model, int accessor_index, std::initializer_list<int> element_types,
                               int want, bool allow_normalized, const std::string& what)
{
    // The index comes straight from the file and may be negative or too large.
    if (accessor_index < 0 || size_t(accessor_index) >= model.accessors.size()) {
        throw BakeError{what + " names accessor " + std::to_string(accessor_index) + ", which does not exist"};
    }
    const Accessor& accessor = model.accessors[size_t(accessor_index)];
    // The element types passed in must have at least `want` components, because the loop below
    // reads that many from each element and only whole elements were checked to fit.
    if (std::find(element_types.begin(), element_types.end(), accessor.type) == element_types.end()) {
        throw BakeError{accessor_name(accessor_index, what) + " has an element type the baker does not take"};
    }
    const int type = accessor.componentType;
    // Integers count only if the caller allows them and the file marks them as normalised; without
    // the mark their scale would not be known.
    const bool normalized_integer =
        allow_normalized && accessor.normalized &&
        (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    if (type != TINYGLTF_COMPONENT_TYPE_FLOAT && !normalized_integer) {
        throw BakeError{accessor_name(accessor_index, what) + " has a component type the baker does not take"};
    }
    const ElementSpan span = locate_elements(model, accessor_index, what);
    const size_t component_size = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(type)));
    std::vector<float> values;
    // Reserved only after the span was checked, so a made-up count in a small file is refused
    // before it can ask for a huge amount of memory.
    values.reserve(span.count * size_t(want));
    for (size_t i = 0; i < span.count; ++i) {
        const unsigned char* element = span.first + i * span.stride;
        for (int c = 0; c < want; ++c) {
            // Components lie side by side within an element. In a four-part colour of shorts the
            // third starts at byte 4, and the alpha at byte 6 is not reached when three are
            // wanted.
            const unsigned char* at = element + size_t(c) * component_size;
            switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                values.push_back(read_component<float>(at));
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                // The largest byte, 255, becomes exactly 1.0 and 128 becomes about 0.502.
                values.push_back(float(read_component<uint8_t>(at)) / 255.0f);
                break;
            default:
                // Can only be unsigned short, as other types were refused above.
                values.push_back(float(read_component<uint16_t>(at)) / 65535.0f);
                break;
            }
        }
    }
    return values;
}

std::vector<uint32_t> read_indices(const Model& model, int accessor_index, const std::string& what)
{
    if (accessor_index < 0 || size_t(accessor_index) >= model.accessors.size()) {
        throw BakeError{what + " names index accessor " + std::to_string(accessor_index) + ", which does not exist"};
    }
    const Accessor& accessor = model.accessors[size_t(accessor_index)];
    const int type = accessor.componentType;
    // Signed or float indices are refused, so the three reads below cover what is left.
    if (accessor.type != TINYGLTF_TYPE_SCALAR ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
        throw BakeError{accessor_name(accessor_index, what + " indices") +
                        " holds indices that are not unsigned scalars"};
    }
    const ElementSpan span = locate_elements(model, accessor_index, what + " indices");
    std::vector<uint32_t> indices;
    indices.reserve(span.count);
    for (size_t i = 0; i < span.count; ++i) {
        const unsigned char* at = span.first + i * span.stride;
        // The narrower types are widened without change of value, so callers deal with 32-bit
        // indices only.
        indices.push_back(type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? read_component<uint8_t>(at)
                          : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? read_component<uint16_t>(at)
                                                                           : read_component<uint32_t>(at));
    }
    return indices;
}

std::optional<int> find_attribute(const tinygltf::Primitive& primitive, const char* name)
{
    // An absent attribute gives nullopt, which the caller may accept. The number of a present one
    // is handed on unchecked, and read_floats tests it.
    const auto it = primitive.attributes.find(name);
    if (it == primitive.attributes.end()) {
        return std::nullopt;
    }
    return it->second;
}

void append_primitive(const Model& model, const tinygltf::Primitive& primitive, const std::string& what,
                      BakedMesh& mesh)
{
    // Strips and fans order their indices in another way and would come out as wrong triangles if
    // read three at a time.
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
        throw BakeError{what + " has mode " + std::to_string(primitive.mode) +
                        "; only triangle lists (mode 4) are baked"};
    }
    const std::optional<int> position_accessor = find_attribute(primitive, "POSITION");
    const std::optional<int> normal_accessor = find_attribute(primitive, "NORMAL");
    if (!position_accessor) {
        throw BakeError{what + " has no POSITION attribute"};
    }
    if (!normal_accessor) {
        throw BakeError{what + " has no NORMAL attribute"};
    }
    const std::vector<float> positions =
        read_floats(model, *position_accessor, {TINYGLTF_TYPE_VEC3}, 3, false, what + " POSITION");
    // The positions set the vertex count that the other attributes and the indices are held to.
    const size_t count = positions.size() / 3;
    // Passes the values through if there is one entry per vertex. The loop that builds the
    // vertices reads the lists with one shared index, so a shorter one would be read past its end.
    const auto same_count = [&](std::vector<float> values, size_t width, const std::string& name) {
        if (values.size() != count * width) {
            throw BakeError{what + " " + name + " has a different count from POSITION"};
        }
        return values;
    };
    const std::vector<float> normals =
        same_count(read_floats(model, *normal_accessor, {TINYGLTF_TYPE_VEC3}, 3, false, what + " NORMAL"), 3, "NORMAL");
    // White for a primitive without colours; one with them replaces the whole list.
    std::vector<float> colours(count * 3, 1.0f);
    if (const auto accessor = find_attribute(primitive, "COLOR_0")) {
        colours = same_count(
            read_floats(model, *accessor, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, 3, true, what + " COLOR_0"), 3,
            "COLOR_0");
    }
    std::vector<float> uvs(count * 2, 0.0f);
    if (const auto accessor = find_attribute(primitive, "TEXCOORD_0")) {
        uvs = same_count(read_floats(model, *accessor, {TINYGLTF_TYPE_VEC2}, 2, true, what + " TEXCOORD_0"), 2,
                         "TEXCOORD_0");
    }

    std::vector<uint32_t> indices;
    // A negative number means there are no indices: the vertices are then used in order, so 0, 1,
    // 2 form the first triangle.
    if (primitive.indices >= 0) {
        indices = read_indices(model, primitive.indices, what);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            indices.push_back(i);
        }
    }
    if (indices.size() % 3 != 0) {
        throw BakeError{what + " has " + std::to_string(indices.size()) + " indices, not whole triangles"};
    }
    // Compared with this primitive's own vertices, before the base is added. Later an index too
    // large could quietly point at a vertex of another primitive.
    for (uint32_t index : indices) {
        if (index >= count) {
            throw BakeError{what + " has index " + std::to_string(index) + ", beyond its " + std::to_string(count) +
                            " vertices"};
        }
    }

    // Held in 64 bits so that the sum below cannot wrap. Up to here the mesh has not been touched,
    // so the checks are finished before anything is added.
    const uint64_t base = mesh.vertices.size();
    if (base + count > UINT32_MAX) {
        throw BakeError{what + " takes the mesh beyond 32-bit indices"};
    }
    for (size_t i = 0; i < count; ++i) {
        mesh.vertices.push_back(MeshVertex{{positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]},
                                           {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]},
                                           {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]},
                                           {uvs[2 * i], uvs[2 * i + 1]}});
    }
    // Shifts the indices past the vertices already there: if earlier primitives gave 24 vertices,
    // this one's index 0 becomes 24.
    for (uint32_t index : indices) {
        mesh.indices.push_back(uint32_t(base) + index);
    }
}

// The glTF file and the files it names (its .bin buffers) are read with this
// limit and the tools' own reader: tinygltf's trusts the size the file system
// gives, which is wrong for a folder or a device.
constexpr size_t largest_gltf_file = 256 << 20;

bool file_exists(const std::string& path, void*)
{
    // This form of exists reports trouble through the code and does not throw, so an unreadable
    // path counts as not there.
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Names are used just as they stand in the file, with no expansion of "~" or variables.
std::string path_as_written(const std::string& path, void*)
{
    return path;
}

bool read_named_file(std::vector<unsigned char>* bytes, std::string* error, const std::string& path, void*)
{
    std::string reason;
    if (read_input_file(path, largest_gltf_file, *bytes, reason)) {
        return true;
    }
    if (error) {
        *error += reason + "\n"; // tinygltf names the file before it
    }
    return false;
}

// Importing has nothing to write, so a request to write is answered with failure.
bool refuse_writing(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// Far deeper than any glTF's own structure (about six levels) and any
// sensible "extras".
constexpr size_t deepest_gltf_json = 128;

// The JSON of a .glb is its first chunk: after the 12-byte header, a 4-byte
// length and a 4-byte type. A header that does not hold together is left
// for tinygltf to refuse.
std::string_view json_text(const GltfSource& source)
{
    const auto* bytes = reinterpret_cast<const char*>(source.bytes.data());
    // A text glTF is JSON from its first byte to its last.
    if (!source.binary) {
        return {bytes, source.bytes.size()};
    }
    constexpr size_t chunk_start = 20;
    // Too short to hold the header and the chunk's length and type, 12 + 4 + 4 bytes. The empty
    // text passes the depth check, and tinygltf then sees the file.
    if (source.bytes.size() < chunk_start) {
        return {};
    }
    const unsigned char* length_bytes = source.bytes.data() + 12;
    // Put together byte by byte, lowest first, so neither alignment nor the machine's byte order
    // matters: 0x10 0x02 0x00 0x00 gives 16 + 512 = 528.
    const uint32_t length = uint32_t(length_bytes[0]) | uint32_t(length_bytes[1]) << 8 |
                            uint32_t(length_bytes[2]) << 16 | uint32_t(length_bytes[3]) << 24;
    // The length is only what the file claims, so it is cut to the bytes really there.
    return {bytes + chunk_start, std::min<size_t>(length, source.bytes.size() - chunk_start)};
}

void load_model(const GltfSource& source, Model& model)
{
    // Done before tinygltf gets the text, so JSON nested too deep is refused without being parsed.
    if (json_nesting_depth(json_text(source)) > deepest_gltf_json) {
        throw BakeError{"cannot read glTF: its JSON nests deeper than " + std::to_string(deepest_gltf_json) +
                        " levels"};
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(ignore_image, nullptr);
    // Set before loading, so the buffers a file names go through the size-limited reader. The last
    // argument is the user pointer handed to the callbacks, which they ignore.
    loader.SetFsCallbacks({file_exists, path_as_written, read_named_file, refuse_writing, nullptr});
    std::string error;
    std::string warning;
    // Fits in an unsigned because import_gltf_source has refused anything above 256 MiB.
    const unsigned size = unsigned(source.bytes.size());
    const bool loaded =
        source.binary
            ? loader.LoadBinaryFromMemory(&model, &error, &warning, source.bytes.data(), size, source.folder)
            : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(source.bytes.data()),
                                         size, source.folder);
    if (!loaded) {
        // tinygltf's messages may span lines; the first says what is wrong.
        throw BakeError{"cannot read glTF: " + error.substr(0, error.find('\n'))};
    }
}

BakedMesh bake_model(const Model& model)
{
    // The nodes of the scene are not looked at, so positions are baked as the mesh holds them,
    // without any node's move, turn or scale.
    if (model.meshes.size() != 1) {
        throw BakeError{"holds " + std::to_string(model.meshes.size()) +
                        " meshes; the baker takes a file with exactly one"};
    }
    BakedMesh mesh;
    const tinygltf::Mesh& source = model.meshes.front();
    // The primitives become one mesh in file order. Their number goes into the error texts,
    // counted from 0.
    for (size_t i = 0; i < source.primitives.size(); ++i) {
        append_primitive(model, source.primitives[i], "primitive " + std::to_string(i), mesh);
    }
    // Catches a mesh without primitives as well as one whose primitives are all empty.
    if (mesh.indices.empty()) {
        throw BakeError{"the mesh has no triangles"};
    }
    return mesh;
}

} // namespace

bool import_gltf_source(const GltfSource& source, BakedMesh& out, std::string* error)
{
    try {
        // Tested here too, since a caller can hand over bytes that did not come through the
        // limited reader below.
        if (source.bytes.size() > largest_gltf_file) {
            throw BakeError{"cannot read glTF: longer than " + std::to_string(largest_gltf_file) + " bytes"};
        }
        Model model;
        load_model(source, model);
        // Assigned only once the bake has succeeded, so a refused file leaves the caller's mesh as
        // it was.
        out = bake_model(model);
        return true;
    } catch (const BakeError& failure) {
        // The caller may pass null when it needs only the result.
        if (error) {
            *error = source.name + ": " + failure.text;
        }
        return false;
    }
}

bool import_gltf(const std::string& path, BakedMesh& out, std::string* error)
{
    GltfSource source;
    source.name = path;
    // Buffers named in the file are looked up from its own folder: "rigs/lamp.gltf" gives "rigs",
    // and a bare file name gives an empty text.
    source.folder = std::filesystem::path(path).parent_path().string();
    // The name alone decides how the bytes are read; the content is not looked at to tell the two
    // forms apart.
    source.binary = has_extension(path, ".glb");
    std::string reason;
    if (!read_input_file(path, largest_gltf_file, source.bytes, reason)) {
        if (error) {
            *error = path + ": cannot read glTF: " + reason;
        }
        return false;
    }
    return import_gltf_source(source, out, error);
}
