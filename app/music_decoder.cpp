/*
 * Turns an MP3 file into interleaved 16-bit samples through an mpg123 handle that the reader owns.
 * open has to succeed before announced_frames or read is called, since both use the handle without
 * checking it. decode_music drives the reader in a loop: it grows the caller's vector by one
 * chunk, lets read fill it, and cuts it back to what arrived, until the end is reached or an error
 * text is set.
 */
#include "app/music_decoder.h"

#include <mpg123.h>

namespace {

constexpr uint64_t bytes_per_frame = music_output_channels * sizeof(int16_t);
// 16384 frames of 4 bytes each make 65536 bytes a read, about 0.37 s of music.
constexpr uint64_t decode_chunk_frames = 16 * 1024;

// Asks the library for our one output format; it resamples and duplicates
// mono to stereo as needed. Gapless mode drops the encoder's delay and
// padding so the music lasts exactly as long as it was made.
bool configure_output(mpg123_handle* decoder) {
    const long flags = MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET;
    // The formats are cleared before the wanted one is added, so mpg123 has no other to choose.
    // The chain stops at the first refusal, whose text open then takes from the handle.
    return mpg123_param(decoder, MPG123_FLAGS, flags, 0) == MPG123_OK &&
           mpg123_param(decoder, MPG123_FORCE_RATE, music_output_rate, 0) == MPG123_OK &&
           mpg123_format_none(decoder) == MPG123_OK &&
           mpg123_format(decoder, music_output_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
               MPG123_OK;
}

bool fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

}  // namespace

void MusicFileReader::Closer::operator()(mpg123_handle_struct* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
}

MusicFileReader::MusicFileReader() = default;
MusicFileReader::~MusicFileReader() = default;

bool MusicFileReader::open(const std::string& path, std::string* error) {
    int status = MPG123_OK;
    // On a second open, reset also closes and deletes the earlier handle.
    decoder_.reset(mpg123_new(nullptr, &status));
    if (!decoder_) return fail(error, "the MP3 decoder could not be created");
    if (!configure_output(decoder_.get()))
        return fail(error, std::string("the MP3 decoder refused the output format: ") +
                               mpg123_strerror(decoder_.get()));
    if (mpg123_open(decoder_.get(), path.c_str()) != MPG123_OK)
        return fail(error, "the file is missing or cannot be opened");

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Asking for the format makes mpg123 parse as far as the first audio, so a file without any
    // fails here and not in the first read. The three values themselves are not needed.
    if (mpg123_getformat(decoder_.get(), &rate, &channels, &encoding) != MPG123_OK)
        return fail(error, "no MP3 audio was found in the file");
    return true;
}

uint64_t MusicFileReader::announced_frames() const {
    // A negative result is an error code and must not reach the unsigned cast.
    const off_t length = mpg123_length(decoder_.get());
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

MusicRead MusicFileReader::read(int16_t* out, uint64_t max_frames) {
    MusicRead result;
    size_t bytes = 0;
    const int status = mpg123_read(decoder_.get(), reinterpret_cast<unsigned char*>(out),
                                   max_frames * bytes_per_frame, &bytes);
    result.frames = bytes / bytes_per_frame;
    result.finished = status == MPG123_DONE;
    // MPG123_NEW_FORMAT is only a notice, so the caller just reads again. Frames decoded before an
    // error are still counted.
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT && status != MPG123_DONE)
        result.error = std::string("the MP3 data is damaged: ") + mpg123_strerror(decoder_.get());
    return result;
}

bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error) {
    MusicFileReader reader;
    if (!reader.open(path, error)) return false;
    samples->clear();
    for (;;) {
        const size_t old_size = samples->size();
        samples->resize(old_size + decode_chunk_frames * music_output_channels);
        // The pointer is taken after the resize, which may have moved the samples.
        const MusicRead read = reader.read(samples->data() + old_size, decode_chunk_frames);
        // If 1000 frames arrive, the 32768 samples just added shrink to 2000. This comes before
        // the end is checked, so a short last chunk is kept.
        samples->resize(old_size + read.frames * music_output_channels);
        if (!read.error.empty()) return fail(error, read.error);
        if (read.finished) break;
    }
    if (samples->empty()) return fail(error, "the file holds no audio");
    return true;
}
