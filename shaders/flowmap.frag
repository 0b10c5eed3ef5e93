#version 450
// Mesh pipeline, fragment stage: the flow-mapped planet and the title letters.
//
// Flow map encoding (binding 1, read per vertex by flowmap.vert), as
// sampled, i.e. after the sRGB decode of the texture format (texture-gen
// stores the bytes pre-encoded so that these are the sampled values):
//   R, G  flow direction in texture space, 0.5 = still; (value * 2 - 1) is
//         the share of FLOW_REACH travelled in one flow cycle.
//   B     flow strength and lit-surface mask: 1 = planet surface, advected
//         and lit; 0 = an unlit glyph that does not move.
//   A     phase offset 0..1 (alpha is never sRGB-decoded): smooth noise that
//         staggers the flow cycle across the surface so it never pulses.
// The all-zero "black" texture therefore means "no flow, unlit glyph", which
// is how a title letter is told from the planet without a flag.
//
// The offscreen target is an sRGB image: colour is written linear and the
// device encodes it.

layout(location = 0) in vec2 inUv;
layout(location = 1) in vec4 inFlow;
layout(location = 2) in vec2 inLight; // flowmap.vert: the sunlight's share, the rim's

layout(set = 1, binding = 0) uniform sampler2D colourMap;

#include "push_constants.glsl"

layout(location = 0) out vec4 outColour;

// Off for the planet, a lit surface always drawn whole: the letters' steps
// (the alpha cut, the reveal's dither and glow) are left out, and as no pixel
// is discarded the rasteriser may test depth before shading.
layout(constant_id = 0) const bool LETTER_STEPS = true;

const float CYCLE_SECONDS = 10.0;  // one flow cycle; long, so motion reads as drift
const float FLOW_REACH = 0.035;    // texture-space distance of full flow per cycle
const float GLYPH_ALPHA_CUT = 0.5; // glyph texels below this coverage are not drawn

const vec3 LIGHT_COLOUR = vec3(1.05, 1.0, 0.94);
const vec3 RIM_COLOUR = vec3(0.55, 0.72, 1.0);

// 4x4 ordered-dither threshold in (0, 1) for this pixel. The Bayer matrix
// (0 8 2 10 / 12 4 14 6 / 3 11 1 9 / 15 7 13 5) from the bits of x ^ y and y:
// a table indexed per pixel costs the software rasteriser a gather.
float bayer_threshold(ivec2 pixel) {
    int v = pixel.x ^ pixel.y;
    int level = ((v & 1) << 3) | ((pixel.y & 1) << 2) | (v & 2) | ((pixel.y & 2) >> 1);
    return (float(level) + 0.5) / 16.0;
}

// Two-phase flow mapping: two copies of the colour map slide along the flow,
// half a cycle apart, and each fades out while it jumps back.
vec4 advected_colour(vec2 uv, vec4 flow) {
    vec2 direction = (flow.rg * 2.0 - 1.0) * flow.b;
    float cycle = push.time / CYCLE_SECONDS + flow.a;
    float phase0 = fract(cycle);
    float phase1 = fract(cycle + 0.5);
    // Centred on zero so the surface stays where the map puts it on average.
    vec4 colour0 = texture(colourMap, uv - direction * FLOW_REACH * (phase0 - 0.5));
    vec4 colour1 = texture(colourMap, uv - direction * FLOW_REACH * (phase1 - 0.5));
    float weight0 = 1.0 - abs(2.0 * phase0 - 1.0);
    return mix(colour1, colour0, weight0);
}

vec3 lit_surface(vec3 albedo) {
    return albedo * LIGHT_COLOUR * inLight.x + RIM_COLOUR * inLight.y;
}

void main() {
    vec4 flow = inFlow;
    vec4 colour = advected_colour(inUv, flow);
    vec3 glyph = colour.rgb;
    if (LETTER_STEPS) {
        if (colour.a < GLYPH_ALPHA_CUT) {
            discard;
        }
        // Reveal fades a letter in from the bottom up through an ordered dither:
        // the pipeline is opaque, so a fade by darkening would show black shapes
        // over the planet. A reveal of 1 or more discards nothing.
        // The small floor keeps stray dither dots from lingering at reveal ~0.
        float threshold = 0.04 + 0.6 * (1.0 - inUv.y) + 0.35 * bayer_threshold(ivec2(gl_FragCoord.xy));
        if (push.reveal <= threshold) {
            discard;
        }
        // Pixels just inside the advancing edge glow warm while a letter appears.
        float edgeGlow = (1.0 - smoothstep(0.0, 0.12, push.reveal - threshold)) * step(push.reveal, 1.0);
        glyph += vec3(1.0, 0.55, 0.25) * edgeGlow;
    }
    vec3 shaded = mix(glyph, lit_surface(colour.rgb), flow.b);
    // Alpha 1 marks drawn pixels; the offscreen clear leaves 0 in empty space.
    outColour = vec4(shaded, 1.0);
}
