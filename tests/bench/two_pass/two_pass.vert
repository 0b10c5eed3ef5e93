#version 450
// One triangle covering the whole window, placed from the vertex index; uv
// (0,0) .. (1,1) over the window, top row first.

layout(location = 0) out vec2 outUv;

void main() {
    vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    outUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
