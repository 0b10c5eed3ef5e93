#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sample format the music is played in.
inline constexpr int music_output_rate = 44100;
inline constexpr int music_output_channels = 2;
// One frame: a 16-bit sample for each channel.
inline constexpr uint64_t music_bytes_per_frame = music_output_channels * sizeof(int16_t);
// Frames decoded in one go, whether the whole music or streamed.
inline constexpr uint64_t music_decode_chunk_frames = 16 * 1024;
// Why a file that decodes to no sample at all is not played.
inline constexpr const char* music_holds_no_audio = "the file holds no audio";

// The most music held: a ten-minute track fits with room to spare, and a
// file cannot make the program hold more, whatever its header claims.
inline constexpr uint64_t longest_music_frames = uint64_t{20} * 60 * music_output_rate;

struct mpg123_handle_struct;

// What one read of a music file gave.
struct MusicRead {
    uint64_t frames = 0;     // sample frames written
    bool finished = false;   // nothing more comes: the file's end, or the cap
    bool beyond_cap = false; // finished at the cap, with more music in the file
    std::string error;       // set when the data is damaged; nothing more comes
};

// An MP3 file of any sample rate and channel count, read a stretch at a
// time as interleaved 16-bit stereo at 44100 Hz, up to `cap_frames`.
class MusicFileReader {
public:
    explicit MusicFileReader(uint64_t cap_frames);
    ~MusicFileReader();
    MusicFileReader(const MusicFileReader&) = delete;
    MusicFileReader& operator=(const MusicFileReader&) = delete;

    // Opens the file and finds its first audio. On failure returns false and
    // stores one line saying why in *error.
    bool open(const std::string& path, std::string* error);

    // The length in output sample frames the library gives without decoding:
    // what the file's header (a Xing, Info or LAME tag, an ID3 length)
    // announces, or else a guess from the file's size; 0 when it has none.
    // It can be wrong for a damaged, truncated or crafted file.
    uint64_t claimed_frames() const;

    // Whether claimed_frames comes from the header rather than a guess. It
    // opens the file a second time, so it is asked only when it matters (the
    // music ended well before its claimed length).
    bool length_is_announced() const;

    // Decodes at most `max_frames` sample frames into `out`, and never past
    // the cap: there it writes nothing and says whether the music goes on.
    MusicRead read(int16_t* out, uint64_t max_frames);

private:
    struct Closer {
        void operator()(mpg123_handle_struct* handle) const;
    };
    using Decoder = std::unique_ptr<mpg123_handle_struct, Closer>;

    static Decoder open_decoder(const std::string& path, long extra_flags, std::string* error);
    MusicRead read_past_cap();
    MusicRead decode_into(int16_t* out, uint64_t max_frames);

    Decoder decoder_;
    uint64_t cap_frames_ = 0;
    uint64_t frames_read_ = 0;
    uint64_t claimed_frames_ = 0;
    std::string path_;
};

// Says in one line on standard output that the music in `path` goes on past
// `cap_frames` and is left out from there.
void report_music_beyond_cap(const std::string& path, uint64_t cap_frames);

// Decodes a whole MP3 file, up to `cap_frames` (said in one line when the
// file goes on), into interleaved 16-bit stereo at 44100 Hz. On failure,
// memory running out included, returns false and stores one line saying why
// in *error.
bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error,
                  uint64_t cap_frames = longest_music_frames);
