// Pushed for every draw, to both stages; the same block as PushConstants in
// engine/material.h (88 bytes: params at 0, model at 16, reveal at 80, time
// at 84), which a test checks against the compiled shaders.
layout(push_constant) uniform PushConstants {
    vec4 params;
    mat4 model;
    float reveal;
    float time;
} push;
