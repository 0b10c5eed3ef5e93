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
// On when the frame picture has the window's size: one texel per pixel, read
// as it is (what filtering at texel centres gives), for far less work on the
// software rasteriser. A constant, not a branch: that runs both sides there.
layout(constant_id = 1) const bool FETCH_FRAME = false;

// Linear luminance of the frame picture: below LOW it is the inner shadow,
// from LOW to HIGH the frame fades in, above HIGH the frame is opaque.
const float FRAME_COVERAGE_LOW = 0.03;
const float FRAME_COVERAGE_HIGH = 0.08;
const float SHADOW_DEPTH = 0.8; // darkening of the scene where the shadow is deepest

// Integer hash of a pixel and a frame seed, uniform in [0, 1): a few integer
// operations where fract(sin(...)) costs a polynomial per pixel, and it keeps
// its quality at any window size.
float grain_hash(uvec2 pixel, uint seed) {
    uint h = pixel.x * 0x8da6b343u ^ pixel.y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16u;
    h *= 0x85ebca6bu;
    h ^= h >> 13u;
    h *= 0xc2b2ae35u;
    h ^= h >> 16u;
    return float(h >> 8u) / 16777216.0;
}

void main() {
    // The offscreen image has the window's size: one texel per pixel, read
    // as it is, which costs the software rasteriser far less than filtering.
    vec3 sceneColour = texelFetch(offscreenImage, ivec2(gl_FragCoord.xy), 0).rgb;
    vec3 colour = sceneColour;
    if (COMPOSE_FRAME) {
        vec3 frame = FETCH_FRAME ? texelFetch(framePicture, ivec2(gl_FragCoord.xy), 0).rgb
                                 : texture(framePicture, inScreenUv).rgb;
        float luminance = dot(frame, vec3(0.2126, 0.7152, 0.0722));
        float coverage = smoothstep(FRAME_COVERAGE_LOW, FRAME_COVERAGE_HIGH, luminance);
        // Below the coverage range the frame picture's faint values are its
        // inner shadow: no darkening in the true black centre.
        float shadow = 1.0 - SHADOW_DEPTH * clamp(luminance / FRAME_COVERAGE_LOW, 0.0, 1.0);
        colour = mix(sceneColour * shadow, frame, coverage);
    }
    // A little moving grain hides banding on large screens.
    // A new pattern in every frame: the frame's time is the seed.
    float grain = grain_hash(uvec2(gl_FragCoord.xy), floatBitsToUint(scene.time)) - 0.5;
    outColour = vec4(max(colour + grain * (1.5 / 255.0) * (0.2 + colour), 0.0), 1.0);
}
