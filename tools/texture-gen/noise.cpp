/*
 * Turns integer lattice points into repeatable values with hash32, blends the values at the
 * corners of the surrounding cell and sums octaves of the result. The 2D path wraps its lattice
 * columns so that the pattern repeats in x, while the 3D path has no period. Both fractal
 * functions hand octave_sum a lambda that samples one layer at a given frequency and seed.
 */
#include "tools/texture-gen/noise.h"

#include <cmath>

uint32_t hash32(uint32_t a, uint32_t b, uint32_t seed)
{
    uint32_t h = seed * 0x9E3779B9u ^ a * 0x85EBCA6Bu ^ b * 0xC2B2AE35u;
    // Multiplying carries a change only towards higher bits, so the shifts bring the high bits
    // back down in between.
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

namespace {

float lattice(int ix, int iy, int period_x, uint32_t seed)
{
    // The % operator keeps the sign of ix, hence the second round: with period 12, column -1
    // becomes 11 and column 12 becomes 0.
    int wrapped = ((ix % period_x) + period_x) % period_x;
    // The top 24 bits fit a float exactly, so the largest value gives exactly 1.
    return static_cast<float>(hash32(static_cast<uint32_t>(wrapped), static_cast<uint32_t>(iy), seed) >> 8) /
           16777215.0f;
}

float lattice_3d(int ix, int iy, int iz, uint32_t seed)
{
    uint32_t h =
        hash32(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy), seed ^ static_cast<uint32_t>(iz) * 0x27D4EB2Du);
    return static_cast<float>(h >> 8) / 16777215.0f;
}

float fade(float t)
{
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float lerp(float from, float to, float t)
{
    return from + (to - from) * t;
}

// Octaves of `layer`, each at twice the frequency and half the weight of the
// one before, each with its own seed; scaled to about [-1, 1].
template <typename Layer>
float octave_sum(int octaves, uint32_t seed, Layer layer)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float total = 0.0f;
    int frequency = 1;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += amplitude * layer(frequency, seed + static_cast<uint32_t>(octave) * 101u);
        total += amplitude;
        frequency *= 2;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights (1.75 for three octaves) restores [0, 1] before the remap;
    // octaves must be at least 1, or this is 0 / 0.
    return (sum / total) * 2.0f - 1.0f;
}

} // namespace

float value_noise(float x, float y, int period_x, uint32_t seed)
{
    // A plain cast would round towards zero; floor puts -0.25 in cell -1 with fraction 0.75.
    float fx = std::floor(x);
    float fy = std::floor(y);
    int ix = static_cast<int>(fx);
    int iy = static_cast<int>(fy);
    float tx = fade(x - fx);
    float ty = fade(y - fy);
    float top = lerp(lattice(ix, iy, period_x, seed), lattice(ix + 1, iy, period_x, seed), tx);
    float bottom = lerp(lattice(ix, iy + 1, period_x, seed), lattice(ix + 1, iy + 1, period_x, seed), tx);
    return lerp(top, bottom, ty);
}

float fractal_noise(float x, float y, int period_x, int octaves, uint32_t seed)
{
    return octave_sum(octaves, seed, [&](int frequency, uint32_t octave_seed) {
        const float scale = static_cast<float>(frequency);
        return value_noise(x * scale, y * scale, period_x * frequency, octave_seed);
    });
}

float value_noise_3d(float x, float y, float z, uint32_t seed)
{
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    float tx = fade(x - fx), ty = fade(y - fy), tz = fade(z - fz);
    float layers[2];
    for (int dz = 0; dz < 2; ++dz) {
        float top = lerp(lattice_3d(ix, iy, iz + dz, seed), lattice_3d(ix + 1, iy, iz + dz, seed), tx);
        float bottom = lerp(lattice_3d(ix, iy + 1, iz + dz, seed), lattice_3d(ix + 1, iy + 1, iz + dz, seed), tx);
        layers[dz] = lerp(top, bottom, ty);
    }
    return lerp(layers[0], layers[1], tz);
}

float fractal_noise_3d(float x, float y, float z, int octaves, uint32_t seed)
{
    return octave_sum(octaves, seed, [&](int frequency, uint32_t octave_seed) {
        const float scale = static_cast<float>(frequency);
        return value_noise_3d(x * scale, y * scale, z * scale, octave_seed);
    });
}
