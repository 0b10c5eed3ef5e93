#version 450
layout(location = 0) in vec3 inColour;

layout(set = 0, binding = 1) uniform Scene {
    float time;
} scene;

layout(location = 0) out vec4 outColour;

void main()
{
    outColour = vec4(inColour, 1.0) + vec4(scene.time * 0.0);
}
