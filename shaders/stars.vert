#version 450
// Star field, vertex stage: one small square per star, placed from the vertex
// index alone (no vertex buffer). The window is cut into square cells; each
// cell's hash says whether it holds a star, where, how bright and how it
// twinkles. A cell without a star collapses to a point and draws nothing, so
// only the few pixels around each star are shaded.

// push.params: window width, height (pixels), cells per row, cell size (pixels).
#include "push_constants.glsl"

layout(location = 0) flat out vec2 outCentre;  // the star's centre, in pixels
layout(location = 1) flat out vec3 outColour;  // linear colour at the centre, twinkle included

const float PRESENCE = 0.72; // share of cells without a star
// Past this many pixels from its centre a star's glow is below what 8 bits show.
const float GLOW_REACH = 3.5;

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

void main() {
    vec2 windowSize = push.params.xy;
    uint cellsPerRow = uint(push.params.z);
    float cellSize = push.params.w;
    uint cellIndex = uint(gl_VertexIndex) / 6u;
    uint corner = uint(gl_VertexIndex) % 6u;
    vec2 cell = vec2(cellIndex % cellsPerRow, cellIndex / cellsPerRow);

    vec3 h = cell_hash(uvec2(cell + 4096.0));
    float presence = h.z;
    // The star sits away from the cell's edge so its glow is never cut.
    vec2 centre = (cell + 0.15 + 0.7 * h.xy) * cellSize;
    float strength = pow(max(presence - PRESENCE, 0.0) / (1.0 - PRESENCE), 3.0);
    float twinkle = 0.8 + 0.2 * sin(push.time * (1.3 + 2.0 * h.x) + 6.2831 * h.y);
    vec3 tint = mix(vec3(0.75, 0.85, 1.0), vec3(1.0, 0.88, 0.7), h.x);
    outCentre = centre;
    outColour = tint * (0.85 * strength * twinkle);

    // Two triangles: corners (0,0) (1,0) (0,1) and (0,1) (1,0) (1,1).
    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                    vec2(0.0, 1.0), vec2(1.0, 0.0), vec2(1.0, 1.0));
    float reach = presence < PRESENCE ? 0.0 : GLOW_REACH;
    vec2 pixel = centre + (corners[corner] * 2.0 - 1.0) * reach;
    // At the far depth: only where the scene left the cleared depth.
    gl_Position = vec4(pixel / windowSize * 2.0 - 1.0, 1.0, 1.0);
}
