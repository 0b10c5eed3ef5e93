#version 450
// Post-process pipeline, vertex stage: the built-in triangle becomes one
// triangle that covers the whole window, placed from the vertex index.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
layout(location = 3) in vec2 uv;

#include "push_constants.glsl"

layout(location = 0) out vec2 outScreenUv;

void main() {
    // Vertices 0, 1, 2 land on (-1,-1), (3,-1), (-1,3) in clip space; the
    // part inside the window maps its corners to screen uv (0,0) .. (1,1),
    // top row first, as the offscreen image and the frame picture are stored.
    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    outScreenUv = corner;
    // The mesh's own data does not place this triangle; it is read with zero
    // weight so the shader consumes the whole vertex format the pipeline
    // declares. The model pushed here is the identity.
    vec4 unused = vec4(0.0 * (position + normal + colour), 0.0) + vec4(0.0 * uv, 0.0, 0.0);
    // Depth 0 maps to the near end of the viewport's depth range, in front of
    // the cleared depth of 1.0.
    gl_Position = push.model * vec4(corner * 2.0 - 1.0, 0.0, 1.0) + unused;
}
