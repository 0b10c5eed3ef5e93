#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Small signal-processing parts of the synthesiser. All state is explicit
// and starts from fixed values, so a render is the same on every run.

inline constexpr int kSampleRate = 44100;

// Sine from a table, phase in turns (any real value).
float sine(double phase_turns);

// Naive sawtooth in [-1, 1], phase in turns; its aliasing is filtered away
// by the low-pass that follows every use.
float saw(double phase_turns);

// Deterministic white noise in [-1, 1] (xorshift32).
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
    float next();

private:
    uint32_t state_;
};

// Two-pole state-variable filter (trapezoidal integration): stable at any
// cutoff below Nyquist and cheap to retune.
class StateVariableFilter {
public:
    void tune(float cutoff_hz, float resonance_q);
    // Processes one sample; low() and band() then hold the two outputs.
    void process(float input);
    float low() const { return low_; }
    float band() const { return band_; }

private:
    float a1_ = 1.0f, a2_ = 0.0f, a3_ = 0.0f, k_ = 1.0f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
    float low_ = 0.0f, band_ = 0.0f;
};

// A small Schroeder reverberator for one channel: parallel feedback combs
// into series all-passes. `spread` offsets the delay lengths so the left and
// right channels decorrelate.
class Reverb {
public:
    explicit Reverb(int spread);
    float process(float input);

private:
    struct Delay {
        std::vector<float> line;
        size_t position = 0;
    };
    std::vector<Delay> combs_;
    std::vector<float> comb_damping_state_;
    std::vector<Delay> allpasses_;
};

float smoothstep(float edge0, float edge1, float x);
