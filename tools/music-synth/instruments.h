#pragma once
#include "tools/music-synth/arrangement.h"
#include "tools/music-synth/dsp.h"

#include <cstdint>

struct Stereo {
    float left = 0.0f;
    float right = 0.0f;
};

// Each instrument renders one stereo sample per call, for sample index
// `frame` (time = frame / kSampleRate) at the levels of that moment.

// Low A drone with slowly beating, detuned partials.
class Drone {
public:
    Stereo next(int64_t frame, const ArrangementLevels& levels);
};

// Wind-like band-passed noise whose centre drifts slowly; independent
// noise per side makes it wide.
class SpaceNoise {
public:
    Stereo next(int64_t frame, const ArrangementLevels& levels);

private:
    Noise left_noise_{0x5EED0001u};
    Noise right_noise_{0x5EED0002u};
    StateVariableFilter left_filter_;
    StateVariableFilter right_filter_;
};

// A soft low thump on every beat while the arrangement has a pulse.
class Pulse {
public:
    Stereo next(int64_t frame, const ArrangementLevels& levels);

private:
    Noise click_noise_{0x5EED0003u};
    StateVariableFilter click_filter_;
    float beat_strength_ = 0.0f;
    int64_t beat_start_ = -1;
};

// Slow detuned-saw chords that cross-fade every eight seconds.
class Pads {
public:
    Stereo next(int64_t frame, const ArrangementLevels& levels);

private:
    StateVariableFilter left_filter_;
    StateVariableFilter right_filter_;
};

// How often filters are retuned, in samples: often enough for slow sweeps,
// rarely enough to keep the render fast.
inline constexpr int kRetuneInterval = 32;
