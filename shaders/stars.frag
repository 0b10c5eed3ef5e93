#version 450
// Star field, fragment stage: a star's soft round glow around its centre.

layout(location = 0) flat in vec2 inCentre;
layout(location = 1) flat in vec3 inColour;

layout(location = 0) out vec4 outColour;

// The offscreen image holds sRGB-encoded colour (see flowmap.frag).
vec3 srgb_encode(vec3 linearColour) {
    vec3 c = clamp(linearColour, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
    vec2 offset = gl_FragCoord.xy - inCentre;
    // Alpha stays 0: the pixel holds no drawn object.
    outColour = vec4(srgb_encode(inColour * exp(-dot(offset, offset) / 0.7)), 0.0);
}
