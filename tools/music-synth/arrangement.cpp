/*
 * Works out all levels from the time alone, keeping nothing between calls, so moments can be asked
 * for in any order. Where a level changes several times, each glide takes the previous result as
 * its starting value, so the steps must stay in order of time.
 */
#include "tools/music-synth/arrangement.h"

#include "tools/music-synth/dsp.h"

namespace {

// Value that glides from `before` to `after` over `glide` seconds from `at`.
float step_to(double t, double at, double glide, float before, float after)
{
    return before +
           (after - before) * smoothstep(static_cast<float>(at), static_cast<float>(at + glide), static_cast<float>(t));
}

} // namespace

ArrangementLevels arrangement_at(double t)
{
    ArrangementLevels levels;
    float fade_in = smoothstep(0.0f, 5.0f, static_cast<float>(t));
    // The closing fade runs from 109 s to 123.5 s.
    float fade_out = 1.0f - smoothstep(static_cast<float>(kOutroStart + 1.0), static_cast<float>(kSilentFrom),
                                       static_cast<float>(t));
    levels.master = fade_in * fade_out;

    // The glide spans 78 to 82 s, so at 80 s the drone is halfway, at 0.9.
    levels.drone = step_to(t, kClimaxStart - 2.0, 4.0, 0.8f, 1.0f);
    levels.noise = step_to(t, kPulseStart, 3.0, 0.55f, 0.42f);
    levels.noise = step_to(t, kClimaxStart - 1.0, 3.0, levels.noise, 0.7f);
    levels.noise = step_to(t, kOutroStart, 6.0, levels.noise, 0.45f);

    levels.noise_cutoff_hz = step_to(t, kPulseStart, 4.0, 380.0f, 620.0f);
    levels.noise_cutoff_hz = step_to(t, kPadsStart, 4.0, levels.noise_cutoff_hz, 820.0f);
    levels.noise_cutoff_hz = step_to(t, kClimaxStart - 2.0, 4.0, levels.noise_cutoff_hz, 2600.0f);
    levels.noise_cutoff_hz = step_to(t, kOutroStart, 8.0, levels.noise_cutoff_hz, 500.0f);

    // The end is exclusive: a beat struck at exactly 108 s has strength 0.
    if (t >= kPulseStart && t < kPulseEnd)
        levels.pulse = t < kClimaxStart ? 0.45f : 0.9f;

    if (t >= kPadsStart) {
        levels.pads = step_to(t, kPadsStart, 6.0, 0.0f, 0.55f);
        levels.pads = step_to(t, kClimaxStart - 1.0, 3.0, levels.pads, 0.9f);
        levels.pads = step_to(t, kOutroStart, 4.0, levels.pads, 0.6f);
        levels.pad_brightness = step_to(t, kClimaxStart - 1.0, 3.0, 0.0f, 1.0f);
        // Brightness returns to 0 by 114 s, while the pads settle at 0.6 and leave the rest of the
        // fade to master.
        levels.pad_brightness = step_to(t, kOutroStart, 6.0, levels.pad_brightness, 0.0f);
    }
    return levels;
}
