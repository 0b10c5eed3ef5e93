#pragma once
#include <glm/mat4x4.hpp>

// Byte layouts shared with the shaders (set 0, bindings 0 and 1).
struct CameraUniformData {
    glm::mat4 view;
    glm::mat4 projection;
    glm::mat4 viewProjection;
};
static_assert(sizeof(CameraUniformData) == 192);

struct SceneUniformData {
    float time = 0.0f;
    float reserved[5] = {};
};
static_assert(sizeof(SceneUniformData) == 24);
