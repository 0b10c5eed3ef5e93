#version 450
// The window's picture: the offscreen image, read through a linear sampler as
// the production's post-process pass reads its images.

layout(location = 0) in vec2 inUv;
layout(set = 0, binding = 0) uniform sampler2D offscreenImage;
layout(location = 0) out vec4 outColour;

void main() {
    outColour = texture(offscreenImage, inUv);
}
