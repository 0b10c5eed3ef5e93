#pragma once

#include <string>

// The production's music, and with it the production's clock.

// Decodes the music file, opens the default audio output at 44100 Hz and
// starts playing from the beginning. `audio_driver` names an SDL audio
// driver to use instead of the automatic choice (tests use "dummy"); the
// automatic choice never takes the "disk" or "dummy" drivers. When the file
// cannot be decoded or no output device opens, one line says so on standard
// output and the music runs silently on a steady real-time clock instead.
void start_music(const std::string& path, const char* audio_driver = nullptr);

// Seconds of music audible now: 0 before start_music, then growing smoothly,
// never backwards and never past what was handed to the device. After the
// end of the music it goes on in real time (silence).
double music_position();

// Stops the music and closes the device; the position reads 0 again.
void stop_music();
