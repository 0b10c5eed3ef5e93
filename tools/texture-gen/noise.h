#pragma once
#include <cstdint>

// Hash-based value noise, our own and fully deterministic: the same
// arguments give the same value on every run and machine.
//
// `period_x` makes the noise repeat every `period_x` units in x, so a map
// painted with x = u * period_x joins seamlessly where u wraps from 1 to 0.

uint32_t hash32(uint32_t a, uint32_t b, uint32_t seed);

// Smoothly interpolated lattice noise in [0, 1] over space: painted on a
// sphere's surface it has no seam and no pinch at the poles.
float value_noise_3d(float x, float y, float z, uint32_t seed);

// fractal_noise's counterpart in space, about [-1, 1].
float fractal_noise_3d(float x, float y, float z, int octaves, uint32_t seed);

// Smoothly interpolated lattice noise in [0, 1]; period_x >= 1.
float value_noise(float x, float y, int period_x, uint32_t seed);

// Sum of `octaves` layers of value noise, each at twice the frequency and
// half the amplitude of the last, remapped to about [-1, 1]. The period
// doubles with the frequency, so every layer stays seamless.
float fractal_noise(float x, float y, int period_x, int octaves, uint32_t seed);
