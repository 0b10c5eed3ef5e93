#pragma once

#include "sync/track_names.h"

#include <cstddef>
#include <iterator>

// Every track of the production at one moment. A frame reads the music
// position once and takes all its values from here, so that its lights,
// planet, letters, stars and title show the same instant.

// The four light groups' values, as the lights are sent and a render's
// lights strip shows them.
struct LightValues {
    float front = 0.0f;
    float back = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

// How far the planet has turned (radians about (1, 1, 1)) and where it is
// moved to before that turn.
struct PlanetValues {
    float rotation = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline constexpr size_t title_letter_count = std::size(track_names::letter_tracks);

struct FrameValues {
    // Seconds of music played: the production's one time, in a show, a
    // render, a rehearsal and a loop alike (a start or a seek anywhere shows
    // that time everywhere).
    double productionTime = 0.0;
    double row = 0.0; // productionTime in track rows
    PlanetValues planet;
    float letterReveal[title_letter_count] = {}; // in title order: 0 hidden below, 1 in place
    LightValues lights;
};

// Every track at that time.
FrameValues frame_values_at(double productionTime);

// Every track at the present music position, read once.
FrameValues frame_values_now();
