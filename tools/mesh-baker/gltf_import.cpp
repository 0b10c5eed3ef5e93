#include "tools/mesh-baker/gltf_import.h"

// Only geometry is baked: images are neither decoded nor written.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

using tinygltf::Accessor;
using tinygltf::Model;

struct BakeError {
    std::string text;
};

bool ignore_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    return true;
}

bool has_extension(const std::string& path, const char* extension)
{
    const size_t length = std::strlen(extension);
    if (path.size() < length) {
        return false;
    }
    std::string tail = path.substr(path.size() - length);
    for (char& c : tail) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == extension;
}

// Where an accessor's elements lie in its buffer, every byte checked.
struct ElementSpan {
    const unsigned char* first = nullptr;
    size_t stride = 0;
    size_t count = 0;
};

ElementSpan locate_elements(const Model& model, const Accessor& accessor, const std::string& what)
{
    if (accessor.sparse.isSparse) {
        throw BakeError{what + " uses a sparse accessor, which the baker does not take"};
    }
    if (accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
        throw BakeError{what + " has no buffer view"};
    }
    const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
        throw BakeError{what + " refers to a buffer that does not exist"};
    }
    const std::vector<unsigned char>& data = model.buffers[view.buffer].data;
    const int component_size = tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType));
    const int components = tinygltf::GetNumComponentsInType(uint32_t(accessor.type));
    if (component_size <= 0 || components <= 0) {
        throw BakeError{what + " has an unknown component type or element type"};
    }
    const uint64_t element_size = uint64_t(component_size) * uint64_t(components);
    const uint64_t stride = view.byteStride ? view.byteStride : element_size;
    const uint64_t view_end = uint64_t(view.byteOffset) + view.byteLength;
    const uint64_t start = uint64_t(view.byteOffset) + accessor.byteOffset;
    const uint64_t end = accessor.count == 0 ? start : start + stride * (accessor.count - 1) + element_size;
    if (stride < element_size || view_end > data.size() || end > view_end) {
        throw BakeError{what + " reaches outside its buffer"};
    }
    return ElementSpan{data.data() + start, size_t(stride), accessor.count};
}

template <typename T>
T read_component(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Each element as `want` floats: float components as they stand, normalised
// unsigned bytes and shorts scaled to [0, 1]. Extra components (a colour's
// alpha) are dropped.
std::vector<float> read_floats(const Model& model, int accessor_index, std::initializer_list<int> element_types,
                               int want, bool allow_normalized, const std::string& what)
{
    if (accessor_index < 0 || size_t(accessor_index) >= model.accessors.size()) {
        throw BakeError{what + " names an accessor that does not exist"};
    }
    const Accessor& accessor = model.accessors[accessor_index];
    if (std::find(element_types.begin(), element_types.end(), accessor.type) == element_types.end()) {
        throw BakeError{what + " has an element type the baker does not take"};
    }
    const int type = accessor.componentType;
    const bool normalized_integer = allow_normalized && accessor.normalized &&
                                    (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                     type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    if (type != TINYGLTF_COMPONENT_TYPE_FLOAT && !normalized_integer) {
        throw BakeError{what + " has a component type the baker does not take"};
    }
    const ElementSpan span = locate_elements(model, accessor, what);
    const size_t component_size = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(type)));
    std::vector<float> values;
    values.reserve(span.count * size_t(want));
    for (size_t i = 0; i < span.count; ++i) {
        const unsigned char* element = span.first + i * span.stride;
        for (int c = 0; c < want; ++c) {
            const unsigned char* at = element + size_t(c) * component_size;
            switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT:
                values.push_back(read_component<float>(at));
                break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                values.push_back(float(read_component<uint8_t>(at)) / 255.0f);
                break;
            default:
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
        throw BakeError{what + " names an index accessor that does not exist"};
    }
    const Accessor& accessor = model.accessors[accessor_index];
    const int type = accessor.componentType;
    if (accessor.type != TINYGLTF_TYPE_SCALAR ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
        throw BakeError{what + " has indices that are not unsigned scalars"};
    }
    const ElementSpan span = locate_elements(model, accessor, what + " indices");
    std::vector<uint32_t> indices;
    indices.reserve(span.count);
    for (size_t i = 0; i < span.count; ++i) {
        const unsigned char* at = span.first + i * span.stride;
        indices.push_back(type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? read_component<uint8_t>(at)
                          : type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? read_component<uint16_t>(at)
                                                                           : read_component<uint32_t>(at));
    }
    return indices;
}

std::optional<int> find_attribute(const tinygltf::Primitive& primitive, const char* name)
{
    const auto it = primitive.attributes.find(name);
    if (it == primitive.attributes.end()) {
        return std::nullopt;
    }
    return it->second;
}

void append_primitive(const Model& model, const tinygltf::Primitive& primitive, const std::string& what,
                      BakedMesh& mesh)
{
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
    const size_t count = positions.size() / 3;
    const auto same_count = [&](std::vector<float> values, size_t width, const std::string& name) {
        if (values.size() != count * width) {
            throw BakeError{what + " " + name + " has a different count from POSITION"};
        }
        return values;
    };
    const std::vector<float> normals = same_count(
        read_floats(model, *normal_accessor, {TINYGLTF_TYPE_VEC3}, 3, false, what + " NORMAL"), 3, "NORMAL");
    std::vector<float> colours(count * 3, 1.0f);
    if (const auto accessor = find_attribute(primitive, "COLOR_0")) {
        colours = same_count(read_floats(model, *accessor, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, 3, true,
                                         what + " COLOR_0"),
                             3, "COLOR_0");
    }
    std::vector<float> uvs(count * 2, 0.0f);
    if (const auto accessor = find_attribute(primitive, "TEXCOORD_0")) {
        uvs = same_count(read_floats(model, *accessor, {TINYGLTF_TYPE_VEC2}, 2, true, what + " TEXCOORD_0"), 2,
                         "TEXCOORD_0");
    }

    std::vector<uint32_t> indices;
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
    for (uint32_t index : indices) {
        if (index >= count) {
            throw BakeError{what + " has index " + std::to_string(index) + ", beyond its " + std::to_string(count) +
                            " vertices"};
        }
    }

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
    for (uint32_t index : indices) {
        mesh.indices.push_back(uint32_t(base) + index);
    }
}

} // namespace

bool import_gltf(const std::string& path, BakedMesh& out, std::string* error)
{
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(ignore_image, nullptr);
    std::string load_error;
    std::string load_warning;
    const bool loaded = has_extension(path, ".glb") ? loader.LoadBinaryFromFile(&model, &load_error, &load_warning, path)
                                                    : loader.LoadASCIIFromFile(&model, &load_error, &load_warning, path);
    try {
        if (!loaded) {
            // tinygltf's messages may span lines; the first says what is wrong.
            throw BakeError{"cannot read glTF: " + load_error.substr(0, load_error.find('\n'))};
        }
        if (model.meshes.size() != 1) {
            throw BakeError{"holds " + std::to_string(model.meshes.size()) +
                            " meshes; the baker takes a file with exactly one"};
        }
        BakedMesh mesh;
        const tinygltf::Mesh& source = model.meshes.front();
        for (size_t i = 0; i < source.primitives.size(); ++i) {
            append_primitive(model, source.primitives[i], "primitive " + std::to_string(i), mesh);
        }
        if (mesh.indices.empty()) {
            throw BakeError{"the mesh has no triangles"};
        }
        out = std::move(mesh);
        return true;
    } catch (const BakeError& failure) {
        if (error) {
            *error = path + ": " + failure.text;
        }
        return false;
    }
}
