/*
 * Supplies the oscillators, noise, filter and reverb that the instruments and the mixer are built
 * from. The oscillators hold no running state: callers work out a phase in turns from time, and it
 * is wrapped here. Noise, filter and reverb carry state from one sample to the next, so each
 * signal needs its own object, called once per sample in order.
 */
#include "tools/music-synth/dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int kTableSize = 4096;

// Built on first use. The extra last entry closes the turn, so interpolating from entry 4095 has a
// right-hand neighbour.
const std::array<float, kTableSize + 1>& sine_table()
{
    static const auto table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i)
            t[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
        return t;
    }();
    return table;
}

double fraction(double x)
{
    // Flooring wraps negative phases forwards, where truncation would not: -0.25 becomes 0.75.
    return x - std::floor(x);
}

} // namespace

float sine(double phase_turns)
{
    const auto& table = sine_table();
    double position = fraction(phase_turns) * kTableSize;
    int index = static_cast<int>(position);
    float t = static_cast<float>(position - index);
    return table[index] + (table[index + 1] - table[index]) * t;
}

float saw(double phase_turns)
{
    return static_cast<float>(2.0 * fraction(phase_turns) - 1.0);
}

float Noise::next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits span 0 to 16777215; dividing by half of that gives 0 to 2, then the shift
    // centres it.
    return static_cast<float>(state_ >> 8) / 8388607.5f - 1.0f;
}

void StateVariableFilter::tune(float cutoff_hz, float resonance_q)
{
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 19845 Hz.
    float limited = std::clamp(cutoff_hz, 10.0f, 0.45f * kSampleRate);
    float g = std::tan(std::numbers::pi_v<float> * limited / kSampleRate);
    k_ = 1.0f / resonance_q;
    a1_ = 1.0f / (1.0f + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

void StateVariableFilter::process(float input)
{
    float v3 = input - ic2_;
    float v1 = a1_ * ic1_ + a2_ * v3;
    float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    // Both outputs must be computed before this point, since they read the old integrator states.
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    band_ = v1;
    low_ = v2;
}

Reverb::Reverb(int spread)
{
    for (int length : {1557, 1617, 1491, 1422, 1277, 1356})
        combs_.push_back({std::vector<float>(static_cast<size_t>(length + spread), 0.0f), 0});
    comb_damping_state_.assign(combs_.size(), 0.0f);
    for (int length : {225, 556, 441})
        allpasses_.push_back({std::vector<float>(static_cast<size_t>(length + spread / 2), 0.0f), 0});
}

float Reverb::process(float input)
{
    constexpr float kFeedback = 0.86f;
    constexpr float kDamping = 0.3f;
    float sum = 0.0f;
    for (size_t i = 0; i < combs_.size(); ++i) {
        Delay& comb = combs_[i];
        float out = comb.line[comb.position];
        comb_damping_state_[i] = out * (1.0f - kDamping) + comb_damping_state_[i] * kDamping;
        // Overwrites the oldest sample, just read, with input plus damped feedback, so each trip
        // round the line loses treble and level.
        comb.line[comb.position] = input + comb_damping_state_[i] * kFeedback;
        comb.position = (comb.position + 1) % comb.line.size();
        sum += out;
    }
    float signal = sum / static_cast<float>(combs_.size());
    for (Delay& allpass : allpasses_) {
        float delayed = allpass.line[allpass.position];
        float out = delayed - 0.5f * signal;
        allpass.line[allpass.position] = signal + 0.5f * delayed;
        allpass.position = (allpass.position + 1) % allpass.line.size();
        signal = out;
    }
    return signal;
}

float smoothstep(float edge0, float edge1, float x)
{
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
