#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sample format the music is played in.
inline constexpr int music_output_rate = 44100;
inline constexpr int music_output_channels = 2;

struct mpg123_handle_struct;

// What one read of a music file gave.
struct MusicRead {
    uint64_t frames = 0;   // sample frames written
    bool finished = false; // the file's end was reached
    std::string error;     // set when the data is damaged; nothing more comes
};

// An MP3 file of any sample rate and channel count, read a stretch at a
// time as interleaved 16-bit stereo at 44100 Hz.
class MusicFileReader {
public:
    MusicFileReader();
    ~MusicFileReader();
    MusicFileReader(const MusicFileReader&) = delete;
    MusicFileReader& operator=(const MusicFileReader&) = delete;

    // Opens the file and finds its first audio. On failure returns false and
    // stores one line saying why in *error.
    bool open(const std::string& path, std::string* error);

    // The length the file announces, in output sample frames, from its
    // header or else its size; 0 when it says nothing. Known without
    // decoding, so it can be wrong for a damaged or truncated file.
    uint64_t announced_frames() const;

    // Decodes at most `max_frames` sample frames into `out`.
    MusicRead read(int16_t* out, uint64_t max_frames);

private:
    struct Closer {
        void operator()(mpg123_handle_struct* handle) const;
    };
    std::unique_ptr<mpg123_handle_struct, Closer> decoder_;
};

// Decodes a whole MP3 file into interleaved 16-bit stereo at 44100 Hz. On
// failure returns false and stores one line saying why in *error.
bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error);
