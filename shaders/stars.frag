#version 450
// Star field, fragment stage: a star's soft round glow around its centre.

layout(location = 0) flat in vec2 inCentre;
layout(location = 1) flat in vec3 inColour;

layout(location = 0) out vec4 outColour;

void main() {
    vec2 offset = gl_FragCoord.xy - inCentre;
    // Alpha stays 0: the pixel holds no drawn object.
    outColour = vec4(inColour * exp(-dot(offset, offset) / 0.7), 0.0);
}
