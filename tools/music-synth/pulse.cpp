#include "tools/music-synth/instruments.h"

#include <algorithm>
#include <cmath>

Stereo Pulse::next(int64_t frame, const ArrangementLevels& levels)
{
    const int64_t beat_frames = static_cast<int64_t>(kBeatSeconds * kSampleRate);
    if (frame % beat_frames == 0) {
        // A beat is struck only while the arrangement has a pulse; one
        // already sounding rings out.
        if (levels.pulse > 0.0f) {
            beat_start_ = frame;
            beat_strength_ = levels.pulse;
        }
    }
    if (frame % kRetuneInterval == 0)
        click_filter_.tune(1800.0f, 0.7f);
    click_filter_.process(click_noise_.next());
    if (beat_start_ < 0)
        return {};

    double age = static_cast<double>(frame - beat_start_) / kSampleRate;
    if (age > 0.45)
        return {};
    // Body: a sine whose pitch falls from 95 Hz to 48 Hz in the first 60 ms;
    // the phase is the integral of that glide, so it stays continuous.
    constexpr double kLowHz = 48.0, kHighHz = 95.0, kGlide = 0.015;
    double phase = kLowHz * age + (kHighHz - kLowHz) * kGlide * (1.0 - std::exp(-age / kGlide));
    float decay = static_cast<float>(std::exp(-age / (0.09 + 0.06 * beat_strength_)));
    float attack = static_cast<float>(std::min(1.0, age / 0.004));
    float body = sine(phase) * decay * attack;
    float click = click_filter_.low() * static_cast<float>(std::exp(-age / 0.006)) * 0.25f;
    float sample = (body + click) * beat_strength_ * 0.9f;
    return {sample, sample};
}
