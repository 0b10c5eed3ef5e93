#version 450
// Draws a mesh with the engine's vertex layout, camera, scene and push-constant blocks.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
layout(location = 3) in vec2 uv;

layout(set = 0, binding = 0) uniform Camera {
    mat4 view;
    mat4 projection;
    mat4 viewProjection;
} camera;

layout(set = 0, binding = 1) uniform Scene {
    float time;
} scene;

layout(push_constant) uniform Push {
    vec4 params;
    mat4 model;
    float reveal;
    float time;
} push;

layout(location = 0) out vec3 outColour;

void main()
{
    gl_Position = camera.viewProjection * push.model * vec4(position, 1.0);
    outColour = colour * push.reveal + normal * 0.0 + vec3(uv, scene.time) * 0.0;
}
