#pragma once
#include "sync/frame_values.h"

#include <glm/mat4x4.hpp>

struct Mesh;
struct Material;

// Pointers refer to map entries of the engine, which never move.
struct SceneObject {
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    glm::mat4 transform{1.0f};
};

// What the offscreen pass draws, by name: the planet, then the title's
// letters in title order, each raised into place by its own track.
struct SceneObjects {
    SceneObject planet;
    SceneObject letters[title_letter_count];
};
