/*
 * Filters a separate noise stream for each side and takes the band output, so frequencies around a
 * wandering centre stand out.
 */
#include "tools/music-synth/instruments.h"

Stereo SpaceNoise::next(int64_t frame, const ArrangementLevels& levels)
{
    if (frame % kRetuneInterval == 0) {
        double t = static_cast<double>(frame) / kSampleRate;
        // The band's centre wanders on two slow, unrelated cycles per side.
        float left_sweep = 1.0f + 0.35f * sine(t / 23.0) + 0.15f * sine(t / 7.3);
        float right_sweep = 1.0f + 0.35f * sine(t / 19.0 + 0.3) + 0.15f * sine(t / 8.1);
        // The two sines together move the centre between 0.5 and 1.5 times the arrangement's
        // cutoff.
        left_filter_.tune(levels.noise_cutoff_hz * left_sweep, 1.6f);
        right_filter_.tune(levels.noise_cutoff_hz * right_sweep, 1.6f);
    }
    left_filter_.process(left_noise_.next());
    right_filter_.process(right_noise_.next());
    float gain = 0.55f * levels.noise;
    return {left_filter_.band() * gain, right_filter_.band() * gain};
}
