#pragma once

// The four light groups' track values, as the lights are sent and a render's
// lights strip shows them.
struct LightValues {
    float front = 0.0f;
    float back = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

// The four light tracks at the present music position.
LightValues light_track_values();
