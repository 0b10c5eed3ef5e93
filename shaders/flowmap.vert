#version 450
// Mesh pipeline, vertex stage: the planet and the six title letters.

layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec3 colour;
layout(location = 3) in vec2 uv;

layout(set = 0, binding = 0) uniform CameraUniformData {
    mat4 view;
    mat4 projection;
    mat4 viewProjection;
} camera;

// The flow map (flowmap.frag says how it is encoded); read here, once a
// vertex: it changes slowly over the surface, and a read per pixel cost the
// software rasteriser a tenth of a frame.
layout(set = 1, binding = 1) uniform sampler2D flowMap;

#include "push_constants.glsl"

layout(location = 0) out vec2 outUv;
layout(location = 1) out vec4 outFlow;
// The sunlight's share (diffuse and limb darkening) and the rim's strength,
// lit per vertex: both change smoothly over the planet's mesh, and per pixel
// they cost the software rasteriser several percent of a frame.
layout(location = 2) out vec2 outLight;

// Direction towards the distant light, in view space (the view has no
// rotation, so this is also world space): from the upper left, slightly in
// front, so the terminator crosses the visible disk.
const vec3 LIGHT_DIRECTION = vec3(-0.72, 0.38, 0.58);
const float RIM_STRENGTH = 0.9;

vec2 lighting(vec3 viewNormal, vec3 viewPosition) {
    vec3 n = normalize(viewNormal);
    vec3 toLight = normalize(LIGHT_DIRECTION);
    vec3 toEye = normalize(-viewPosition);
    float nDotL = dot(n, toLight);
    float nDotV = clamp(dot(n, toEye), 0.0, 1.0);
    // Soft terminator: light fades out a little past the geometric edge, as
    // it does through a deep atmosphere.
    float diffuse = smoothstep(-0.18, 0.35, nDotL) * (0.3 + 0.7 * clamp(nDotL, 0.0, 1.0));
    float limbDarkening = mix(0.7, 1.0, sqrt(nDotV));
    // Thin atmospheric rim, strongest at the limb and only on the day side.
    float edge = (1.0 - nDotV) * (1.0 - nDotV);
    float rim = edge * edge * smoothstep(-0.3, 0.5, nDotL);
    return vec2(diffuse * limbDarkening, rim * RIM_STRENGTH);
}

void main() {
    vec4 worldPosition = push.model * vec4(position, 1.0);
    vec4 viewPosition = camera.view * worldPosition;
    // Models are rotations and translations only, so the upper 3x3 turns
    // normals correctly without an inverse transpose.
    outLight = lighting(mat3(camera.view) * mat3(push.model) * normal, viewPosition.xyz);
    outUv = uv;
    outFlow = textureLod(flowMap, uv, 0.0);
    // The meshes' vertex colours are not part of the look (the built-in
    // squares carry their normals there); they are read with zero weight so
    // the shader consumes the whole vertex format the pipeline declares.
    gl_Position = camera.projection * viewPosition + vec4(0.0 * colour, 0.0);
}
