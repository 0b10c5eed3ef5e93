/*
 * Plays a looping sequence of four chords as detuned saws, then softens them with one low-pass
 * filter per side. The time since the pads' start picks the chord, and a cross-fade at the start
 * of each slot blends it with the one before. Oscillator phases come straight from absolute time,
 * so the filters are the only state kept between calls.
 */
#include "tools/music-synth/instruments.h"

#include <array>
#include <cmath>

namespace {

constexpr double kChordSeconds = 8.0;
constexpr double kCrossfadeSeconds = 2.5;

// A minor colours: Am9, Fmaj7, Cmaj7, G6 (Hz).
constexpr std::array<std::array<double, 4>, 4> kChords = {{
    {110.0, 164.81, 246.94, 261.63},
    {87.31, 130.81, 164.81, 220.0},
    {130.81, 196.0, 246.94, 329.63},
    {98.0, 146.83, 196.0, 246.94},
}};

// Three detuned saws per note, spread across the stereo field.
Stereo chord_voices(const std::array<double, 4>& chord, double t, float brightness)
{
    // The detuned voices drift against the first: at 110 Hz the second runs at 110.385 Hz and
    // beats about every 2.6 seconds.
    constexpr std::array<double, 3> detune = {1.0, 1.0035, 0.9966};
    constexpr std::array<float, 3> pan = {0.5f, 0.2f, 0.8f};
    Stereo out;
    for (size_t n = 0; n < chord.size(); ++n) {
        for (size_t v = 0; v < detune.size(); ++v) {
            // The offset keeps voices from starting in phase.
            double phase = chord[n] * detune[v] * t + 0.137 * static_cast<double>(n * 3 + v);
            float s = saw(phase);
            // In the climax each note gains its upper octave.
            s += brightness * 0.45f * saw(2.0 * phase + 0.31);
            out.left += s * (1.0f - pan[v]);
            out.right += s * pan[v];
        }
    }
    return out;
}

} // namespace

Stereo Pads::next(int64_t frame, const ArrangementLevels& levels)
{
    double t = static_cast<double>(frame) / kSampleRate;
    // Frame 0 meets this test, so a render that starts there has its filters tuned before the
    // first sample passes through.
    if (frame % kRetuneInterval == 0) {
        float breath = 1.0f + 0.25f * sine(t / 11.0);
        float cutoff = (700.0f + 1500.0f * levels.pad_brightness) * breath;
        left_filter_.tune(cutoff, 0.8f);
        right_filter_.tune(cutoff * 1.05f, 0.8f);
    }
    Stereo sum;
    if (levels.pads > 0.0f) {
        double since = t - kPadsStart;
        // At 17 seconds in, slot is 2 and `into` is 1.0, so the third chord plays at about 0.35
        // and the second at 0.65.
        int slot = static_cast<int>(std::floor(since / kChordSeconds));
        double into = since - slot * kChordSeconds;
        float incoming = smoothstep(0.0f, static_cast<float>(kCrossfadeSeconds), static_cast<float>(into));
        Stereo current = chord_voices(kChords[slot % kChords.size()], t, levels.pad_brightness);
        sum.left = current.left * incoming;
        sum.right = current.right * incoming;
        // The first chord has no predecessor and fades in from silence. Skipping the old chord
        // once the fade is complete halves the oscillator work.
        if (slot > 0 && incoming < 1.0f) {
            Stereo previous = chord_voices(kChords[(slot - 1) % kChords.size()], t, levels.pad_brightness);
            sum.left += previous.left * (1.0f - incoming);
            sum.right += previous.right * (1.0f - incoming);
        }
    }
    // The filters run always, so their state rings out smoothly.
    left_filter_.process(sum.left);
    right_filter_.process(sum.right);
    float gain = 0.09f * levels.pads;
    return {left_filter_.low() * gain, right_filter_.low() * gain};
}
