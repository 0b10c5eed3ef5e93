#version 450
// Post-process pipeline, fragment stage: the offscreen scene inside the
// picture frame.
//
// The star field is already in the offscreen image (stars.vert).
//
// Composition rule (texture-gen draws "frame" to match): the frame picture's
// brightness is its coverage. Where it is bright the frame is shown; where it
// is dark (its centre) the scene shows through, and the dark fringe just
// inside the frame shades the scene like an inner shadow.
//
// The offscreen image and "frame" are sRGB images, decoded on reading; the
// swapchain is sRGB and encodes on write, so this stage works in and outputs
// linear colour.

layout(location = 0) in vec2 inScreenUv;

layout(set = 0, binding = 1) uniform SceneUniformData {
    float time;
    float reserved0;
    float reserved1;
    float reserved2;
    float reserved3;
    float reserved4;
} scene;

layout(set = 1, binding = 0) uniform sampler2D offscreenImage;
layout(set = 1, binding = 1) uniform sampler2D framePicture;

layout(location = 0) out vec4 outColour;

// Off for the part of the window that shows only the frame picture's black
// centre, where composing leaves the scene as it is: the picture is not read.
layout(constant_id = 0) const bool COMPOSE_FRAME = true;

// Linear luminance of the frame picture: below LOW it is the inner shadow,
// from LOW to HIGH the frame fades in, above HIGH the frame is opaque.
const float FRAME_COVERAGE_LOW = 0.03;
const float FRAME_COVERAGE_HIGH = 0.08;
const float SHADOW_DEPTH = 0.8; // darkening of the scene where the shadow is deepest

float grain_hash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main() {
    // The offscreen image has the window's size: one texel per pixel, read
    // as it is, which costs the software rasteriser far less than filtering.
    vec3 sceneColour = texelFetch(offscreenImage, ivec2(gl_FragCoord.xy), 0).rgb;
    vec3 colour = sceneColour;
    if (COMPOSE_FRAME) {
        vec3 frame = texture(framePicture, inScreenUv).rgb;
        float luminance = dot(frame, vec3(0.2126, 0.7152, 0.0722));
        float coverage = smoothstep(FRAME_COVERAGE_LOW, FRAME_COVERAGE_HIGH, luminance);
        // Below the coverage range the frame picture's faint values are its
        // inner shadow: no darkening in the true black centre.
        float shadow = 1.0 - SHADOW_DEPTH * clamp(luminance / FRAME_COVERAGE_LOW, 0.0, 1.0);
        colour = mix(sceneColour * shadow, frame, coverage);
    }
    // A little moving grain hides banding on large screens.
    float grain = grain_hash(gl_FragCoord.xy + fract(scene.time * 7.0) * 113.0) - 0.5;
    outColour = vec4(max(colour + grain * (1.5 / 255.0) * (0.2 + colour), 0.0), 1.0);
}
