#version 450
// Post-process pipeline, fragment stage: the offscreen scene inside the
// picture frame.
//
// Empty space (offscreen alpha 0: cleared, nothing drawn) gets a faint,
// softly twinkling star field.
//
// Composition rule (texture-gen draws "frame" to match): the frame picture's
// brightness is its coverage. Where it is bright the frame is shown; where it
// is dark (its centre) the scene shows through, and the dark fringe just
// inside the frame shades the scene like an inner shadow.
//
// The offscreen image holds sRGB-encoded colour in a plain UNORM image (the
// mesh pipeline writes it so) and is decoded here; "frame" is an sRGB
// texture decoded on sampling; the swapchain is sRGB and encodes on write, so
// this stage works in and outputs linear colour.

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

// Linear luminance of the frame picture: below LOW it is the inner shadow,
// from LOW to HIGH the frame fades in, above HIGH the frame is opaque.
const float FRAME_COVERAGE_LOW = 0.03;
const float FRAME_COVERAGE_HIGH = 0.08;
const float SHADOW_DEPTH = 0.8; // darkening of the scene where the shadow is deepest

vec3 srgb_decode(vec3 encoded) {
    return mix(encoded / 12.92, pow((encoded + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), encoded));
}

const float STAR_CELL = 23.0; // pixels per star cell: at most one star each

// Integer hash of a cell, three independent values in [0, 1).
vec3 cell_hash(uvec2 cell) {
    uvec3 v = uvec3(cell.x * 1664525u + 1013904223u, cell.y * 22695477u + 1u, (cell.x ^ cell.y) * 747796405u);
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return vec3(v & uvec3(0xFFFFu)) / 65536.0;
}

vec3 starfield(vec2 pixel, float time) {
    vec2 cell = floor(pixel / STAR_CELL);
    vec3 h = cell_hash(uvec2(cell + 4096.0));
    float presence = h.z;
    if (presence < 0.72) {
        return vec3(0.0);
    }
    // The star sits away from the cell's edge so its glow is never cut.
    vec2 centre = (cell + 0.15 + 0.7 * h.xy) * STAR_CELL;
    float distanceSquared = dot(pixel - centre, pixel - centre);
    float strength = pow((presence - 0.72) / 0.28, 3.0);
    float twinkle = 0.8 + 0.2 * sin(time * (1.3 + 2.0 * h.x) + 6.2831 * h.y);
    vec3 tint = mix(vec3(0.75, 0.85, 1.0), vec3(1.0, 0.88, 0.7), h.x);
    return tint * (0.85 * strength * twinkle * exp(-distanceSquared / 0.7));
}

float grain_hash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main() {
    vec4 offscreen = texture(offscreenImage, inScreenUv);
    vec3 sceneColour = srgb_decode(offscreen.rgb) + (1.0 - offscreen.a) * starfield(gl_FragCoord.xy, scene.time);
    vec3 frame = texture(framePicture, inScreenUv).rgb;
    float luminance = dot(frame, vec3(0.2126, 0.7152, 0.0722));
    float coverage = smoothstep(FRAME_COVERAGE_LOW, FRAME_COVERAGE_HIGH, luminance);
    // Below the coverage range the frame picture's faint values are its
    // inner shadow: no darkening in the true black centre.
    float shadow = 1.0 - SHADOW_DEPTH * clamp(luminance / FRAME_COVERAGE_LOW, 0.0, 1.0);
    vec3 colour = mix(sceneColour * shadow, frame, coverage);
    // A little moving grain hides banding on large screens.
    float grain = grain_hash(gl_FragCoord.xy + fract(scene.time * 7.0) * 113.0) - 0.5;
    outColour = vec4(max(colour + grain * (1.5 / 255.0) * (0.2 + colour), 0.0), 1.0);
}
