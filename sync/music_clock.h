#pragma once

// The production's only clock: the music position in seconds. The program
// points it at the music player once at start-up; tests point it at a fake.
using MusicClock = double (*)();

void set_music_clock(MusicClock clock);

// Seconds of music played so far; 0.0 while no clock is set.
double music_position_seconds();
