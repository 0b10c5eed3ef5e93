#version 450
// Mesh pipeline, vertex stage: the planet and the six title letters.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
layout(location = 3) in vec2 uv;

layout(set = 0, binding = 0) uniform CameraUniformData {
    mat4 view;
    mat4 projection;
    mat4 viewProjection;
} camera;

// The flow map (flowmap.frag says how it is encoded); read here, once a
// vertex: it changes slowly over the surface, and a read per pixel cost the
// software rasteriser a tenth of a frame.
layout(set = 1, binding = 1) uniform sampler2D flowMap;

#include "push_constants.glsl"

layout(location = 0) out vec2 outUv;
layout(location = 1) out vec3 outViewNormal;
layout(location = 2) out vec3 outViewPosition;
layout(location = 3) out vec4 outFlow;

void main() {
    vec4 worldPosition = push.model * vec4(position, 1.0);
    vec4 viewPosition = camera.view * worldPosition;
    // Models are rotations and translations only, so the upper 3x3 turns
    // normals correctly without an inverse transpose.
    outViewNormal = mat3(camera.view) * mat3(push.model) * normal;
    outViewPosition = viewPosition.xyz;
    outUv = uv;
    outFlow = textureLod(flowMap, uv, 0.0);
    // The meshes' vertex colours are not part of the look (the built-in
    // squares carry their normals there); they are read with zero weight so
    // the shader consumes the whole vertex format the pipeline declares.
    gl_Position = camera.projection * viewPosition + vec4(0.0 * colour, 0.0);
}
