#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sync/track_file_format.h"
#include "sync/track_store.h"

// The choreography text, line by line:
//   # a comment (also after anything else on a line)
//   track planetX                  keys below belong to this track
//   12.5s 1.0 smooth               time in seconds (on a row: 0.1 s apart), value, interpolation
//   row 125 1.0 smooth             the same key by its row
//   repeat 32 every 1s             the keys up to 'end' are laid down 32 times,
//   16s 0.6 linear                 each time one period later
//   16.4s 0.2 step
//   end
// Keys of a track must come in strictly increasing time. A track's name
// gives its file name, which must stay inside the output folder (no leading
// '/', no ".." between slashes). A choreography holds at most
// most_track_keys keys over all its tracks, repeats laid out; more is
// refused before they are made.

// Where a repeat block stands: its 'repeat' and 'end' lines.
struct RepeatLines {
    int first = 0;
    int end = 0;
};

// The line a key was written on; a key a repeat laid down also names its
// block (an index into the track's `repeats`, -1 for none).
struct KeyOrigin {
    int line = 0;
    int repeat = -1;
};

struct TrackText {
    std::string name;
    int line = 0; // of its 'track' header
    std::vector<TrackKey> keys;
    std::vector<KeyOrigin> origins; // one for each key
    std::vector<RepeatLines> repeats;
};

struct ChoreographyError {
    int line = 0;
    std::string message;
};

struct Choreography {
    std::vector<TrackText> tracks;
    std::vector<ChoreographyError> errors; // in line order; nothing may be written unless empty
};

// Far more text than the key limit lets a choreography use: readers stop there.
inline constexpr size_t longest_choreography = 64 << 20;

Choreography parse_choreography(std::string_view text);
