#pragma once

// The shape of the piece over time, shared with the production's tracks:
// 120 beats per minute (a beat every 0.5 s, beats on t = 0, 0.5, 1.0 ...);
//   intro    0-16 s   drone and filtered noise, no pulse
//   A       16-48 s   a soft pulse on every beat, calm
//   B       48-80 s   slow pads join, pulse continues
//   climax  80-108 s  fuller pads, stronger pulse, brighter noise
//   outro  108-122 s  pulse stops at 108 s; everything fades out by ~124 s

inline constexpr double kBeatSeconds = 0.5;
inline constexpr double kPieceSeconds = 125.0;
inline constexpr double kPulseStart = 16.0;
inline constexpr double kPulseEnd = 108.0; // no beat at or after this
inline constexpr double kPadsStart = 48.0;
inline constexpr double kClimaxStart = 80.0;
inline constexpr double kOutroStart = 108.0;
inline constexpr double kSilentFrom = 123.5;

// Levels of the instruments at a moment, 0..1 unless noted.
struct ArrangementLevels {
    float master = 0.0f; // fade-in at the start, fade-out at the end
    float drone = 0.0f;
    float noise = 0.0f;
    float noise_cutoff_hz = 0.0f;
    float pulse = 0.0f; // strength of a beat struck at this moment
    float pads = 0.0f;
    float pad_brightness = 0.0f; // extra octave voices and an opened filter in the climax
};

ArrangementLevels arrangement_at(double seconds);
