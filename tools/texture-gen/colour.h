#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

// Colours here are sRGB-encoded floats in 0..1, the space the pictures are
// stored in.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

inline Colour mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Colour scale(Colour c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

inline float smoothstep(float edge0, float edge1, float x)
{
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline uint8_t to_byte(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The byte whose sRGB decode (as the GPU applies it when sampling an sRGB
// texture) gives back `linear`.
inline uint8_t srgb_byte_for_linear(float linear)
{
    float c = std::clamp(linear, 0.0f, 1.0f);
    float encoded = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return to_byte(encoded);
}
