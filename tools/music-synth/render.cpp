/*
 * Mixes the instruments with a stereo reverb and converts the result to 16-bit samples. Every
 * frame asks the arrangement for its levels, passes them to each instrument, and feeds a share of
 * the pads, noise and pulse to the reverbs. The loudest sample sets the final gain, so the whole
 * floating-point mix must exist before conversion begins.
 */
#include "tools/music-synth/render.h"

#include "tools/music-synth/instruments.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<float> mix_instruments(int64_t frames)
{
    Drone drone;
    SpaceNoise noise;
    Pulse pulse;
    Pads pads;
    Reverb left_reverb(0);
    Reverb right_reverb(23);
    std::vector<float> mix(static_cast<size_t>(frames) * 2);
    // Frames must run in order from 0 without gaps, because instruments and reverbs carry state
    // forward.
    for (int64_t frame = 0; frame < frames; ++frame) {
        ArrangementLevels levels = arrangement_at(static_cast<double>(frame) / kSampleRate);
        Stereo d = drone.next(frame, levels);
        Stereo n = noise.next(frame, levels);
        Stereo p = pulse.next(frame, levels);
        Stereo s = pads.next(frame, levels);
        // The pulse stays mostly dry so beats land crisply; pads and noise
        // get most of the space.
        float send_left = 0.6f * s.left + 0.5f * n.left + 0.15f * p.left;
        float send_right = 0.6f * s.right + 0.5f * n.right + 0.15f * p.right;
        float wet_left = left_reverb.process(send_left);
        float wet_right = right_reverb.process(send_right);
        float left = d.left + n.left + p.left + s.left + 0.7f * wet_left;
        float right = d.right + n.right + p.right + s.right + 0.7f * wet_right;
        mix[static_cast<size_t>(frame) * 2] = left * levels.master;
        mix[static_cast<size_t>(frame) * 2 + 1] = right * levels.master;
    }
    return mix;
}

} // namespace

std::vector<int16_t> render_music(double seconds)
{
    // A negative length gives an empty result; 0.5 seconds gives 22050 frames, or 44100 samples.
    int64_t frames = static_cast<int64_t>(std::llround(std::max(0.0, seconds) * kSampleRate));
    std::vector<float> mix = mix_instruments(frames);
    float peak = 0.0f;
    for (float s : mix)
        peak = std::max(peak, std::fabs(s));
    // The loudest sample lands near 22937, within 16 bits. A silent mix gets gain 0, avoiding a
    // division by zero.
    float gain = peak > 0.0f ? kPeakLevel * 32767.0f / peak : 0.0f;
    std::vector<int16_t> samples(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(mix[i] * gain));
    return samples;
}
