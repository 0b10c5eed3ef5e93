#include "app/music/music_decoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Asks the library for our one output format; it resamples and duplicates
// mono to stereo as needed. Gapless mode drops the encoder's delay and
// padding so the music lasts exactly as long as it was made.
bool configure_output(mpg123_handle* decoder, long extra_flags)
{
    const long flags = MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET | extra_flags;
    return mpg123_param(decoder, MPG123_FLAGS, flags, 0) == MPG123_OK &&
           mpg123_param(decoder, MPG123_FORCE_RATE, music_output_rate, 0) == MPG123_OK &&
           mpg123_format_none(decoder) == MPG123_OK &&
           mpg123_format(decoder, music_output_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
}

uint64_t length_of(mpg123_handle* decoder)
{
    const off_t length = mpg123_length(decoder);
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

} // namespace

void MusicFileReader::Closer::operator()(mpg123_handle_struct* handle) const
{
    mpg123_close(handle);
    mpg123_delete(handle);
}

MusicFileReader::MusicFileReader(uint64_t cap_frames) : cap_frames_(cap_frames) {}
MusicFileReader::~MusicFileReader() = default;

// A decoder for our output format that has found the file's first audio;
// `extra_flags` add to the usual ones. Null, with the reason in *error, on
// failure.
MusicFileReader::Decoder MusicFileReader::open_decoder(const std::string& path, long extra_flags, std::string* error)
{
    int status = MPG123_OK;
    Decoder decoder(mpg123_new(nullptr, &status));
    if (!decoder) {
        *error = "the MP3 decoder could not be created";
    } else if (!configure_output(decoder.get(), extra_flags)) {
        *error = std::string("the MP3 decoder refused the output format: ") + mpg123_strerror(decoder.get());
        decoder.reset();
    } else if (mpg123_open(decoder.get(), path.c_str()) != MPG123_OK) {
        *error = "the file is missing or cannot be opened";
        decoder.reset();
    } else {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK) {
            *error = "no MP3 audio was found in the file";
            decoder.reset();
        }
    }
    return decoder;
}

bool MusicFileReader::open(const std::string& path, std::string* error)
{
    path_ = path;
    decoder_ = open_decoder(path, 0, error);
    if (!decoder_)
        return false;
    // Taken now: once decoding has begun the library may revise it.
    claimed_frames_ = length_of(decoder_.get());
    return true;
}

uint64_t MusicFileReader::claimed_frames() const
{
    return claimed_frames_;
}

// Where the file says nothing the library guesses a length from its size and
// first frame, which may be far off for variable bit rates: the file
// announced its length only where a decoder told to ignore any announcement
// guesses another.
bool MusicFileReader::length_is_announced() const
{
    std::string unused;
    const Decoder guesser = open_decoder(path_, MPG123_IGNORE_STREAMLENGTH, &unused);
    return guesser && length_of(guesser.get()) != claimed_frames_;
}

MusicRead MusicFileReader::read(int16_t* out, uint64_t max_frames)
{
    if (frames_read_ == cap_frames_)
        return read_past_cap();
    MusicRead result = decode_into(out, std::min(max_frames, cap_frames_ - frames_read_));
    frames_read_ += result.frames;
    return result;
}

// At the cap, one more frame decoded and dropped tells whether the music
// goes on.
MusicRead MusicFileReader::read_past_cap()
{
    int16_t dropped[music_output_channels];
    const MusicRead beyond = decode_into(dropped, 1);
    if (beyond.frames == 0)
        return beyond;
    MusicRead capped;
    capped.finished = true;
    capped.beyond_cap = true;
    return capped;
}

MusicRead MusicFileReader::decode_into(int16_t* out, uint64_t max_frames)
{
    MusicRead result;
    size_t bytes = 0;
    const int status =
        mpg123_read(decoder_.get(), reinterpret_cast<unsigned char*>(out), max_frames * music_bytes_per_frame, &bytes);
    result.frames = bytes / music_bytes_per_frame;
    result.finished = status == MPG123_DONE;
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT && status != MPG123_DONE)
        result.error = std::string("the MP3 data is damaged: ") + mpg123_strerror(decoder_.get());
    return result;
}

void report_music_beyond_cap(const std::string& path, uint64_t cap_frames)
{
    std::printf("music: \"%s\" is longer than %g minutes; the rest is left out\n", path.c_str(),
                static_cast<double>(cap_frames) / (60.0 * music_output_rate));
    std::fflush(stdout);
}

bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error, uint64_t cap_frames)
{
    samples->clear();
    try {
        MusicFileReader reader(cap_frames);
        if (!reader.open(path, error))
            return false;
        for (;;) {
            const size_t old_size = samples->size();
            samples->resize(old_size + music_decode_chunk_frames * music_output_channels);
            const MusicRead read = reader.read(samples->data() + old_size, music_decode_chunk_frames);
            samples->resize(old_size + read.frames * music_output_channels);
            if (!read.error.empty())
                return fail(error, read.error);
            if (read.beyond_cap)
                report_music_beyond_cap(path, cap_frames);
            if (read.finished)
                break;
        }
    } catch (const std::bad_alloc&) {
        std::vector<int16_t>().swap(*samples);
        return fail(error, "there is not enough memory to hold it");
    }
    if (samples->empty())
        return fail(error, music_holds_no_audio);
    return true;
}
