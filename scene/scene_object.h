#pragma once
#include <glm/mat4x4.hpp>

struct Mesh;
struct Material;

// Pointers refer to map entries of the engine, which never move.
struct SceneObject {
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    glm::mat4 transform{1.0f};
};
