#include "tools/music-synth/instruments.h"

#include <array>

Stereo Drone::next(int64_t frame, const ArrangementLevels& levels)
{
    struct Partial {
        double hz;
        float gain;
        float pan; // 0 left .. 1 right
    };
    // A1 with its octave and fifth; each partial has a slightly detuned twin
    // on the other side, so the drone beats slowly and sounds wide.
    static constexpr std::array<Partial, 8> partials = {{
        {55.0, 0.55f, 0.35f},
        {55.13, 0.55f, 0.65f},
        {110.0, 0.3f, 0.6f},
        {110.21, 0.3f, 0.4f},
        {164.8, 0.14f, 0.3f},
        {165.05, 0.14f, 0.7f},
        {220.0, 0.06f, 0.5f},
        {27.5, 0.15f, 0.5f},
    }};
    double t = static_cast<double>(frame) / kSampleRate;
    // A slow swell every 16 s keeps it alive without a pulse.
    float swell = 0.8f + 0.2f * sine(t / 16.0);
    Stereo out;
    for (const Partial& p : partials) {
        float s = sine(p.hz * t) * p.gain;
        out.left += s * (1.0f - p.pan);
        out.right += s * p.pan;
    }
    float gain = 0.5f * levels.drone * swell;
    return {out.left * gain, out.right * gain};
}
