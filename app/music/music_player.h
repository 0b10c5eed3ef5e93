#pragma once

#include <string>

// The production's music, and with it the production's clock.

// Decodes the music file, opens the default audio output at 44100 Hz and
// starts playing from the beginning. `audio_driver` names an SDL audio
// driver to use instead of the automatic choice (tests use "dummy"); the
// automatic choice never takes the "disk" or "dummy" drivers. When the file
// cannot be decoded, memory runs out or no output device opens, one line
// says so on standard output and the music runs silently on a steady
// real-time clock instead.
void start_music(const std::string& path, const char* audio_driver = nullptr);

// Seconds of music audible now: 0 before start_music, then growing smoothly,
// never backwards (but for a seek) and never past what was handed to the
// device. After the end of the music it goes on in real time (silence).
// While paused it holds still.
double music_position();

// Plays on from that many seconds into the music (0 for less); paused music
// stays paused, at the new place.
void seek_music(double seconds);

// Pausing holds the clock and silences the output; resuming plays on from
// where it was held. Nothing happens before start_music.
void pause_music(bool paused);
bool music_paused();

// Stops the music and closes the device; the position reads 0 again.
void stop_music();

// Opens the default audio output as start_music would and closes it again,
// playing nothing: true with *said naming the driver, or false with why. For
// a check before the show; not while the music plays.
bool try_sound_output(std::string* said);
