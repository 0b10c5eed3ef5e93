#include "app/music_decoder.h"

#include <mpg123.h>

#include <cstring>
#include <memory>

namespace {

struct Mpg123Closer {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using DecoderHandle = std::unique_ptr<mpg123_handle, Mpg123Closer>;

constexpr size_t read_chunk_bytes = 64 * 1024;

// Asks the library for our one output format; it resamples and duplicates
// mono to stereo as needed. Gapless mode drops the encoder's delay and
// padding so the music lasts exactly as long as it was made.
bool configure_output(mpg123_handle* decoder) {
    const long flags = MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_QUIET;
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

bool decode_music(const std::string& path, std::vector<int16_t>* samples, std::string* error) {
    int status = MPG123_OK;
    DecoderHandle decoder(mpg123_new(nullptr, &status));
    if (!decoder) return fail(error, "the MP3 decoder could not be created");
    if (!configure_output(decoder.get()))
        return fail(error, std::string("the MP3 decoder refused the output format: ") +
                               mpg123_strerror(decoder.get()));
    if (mpg123_open(decoder.get(), path.c_str()) != MPG123_OK)
        return fail(error, "the file is missing or cannot be opened");

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK)
        return fail(error, "no MP3 audio was found in the file");

    samples->clear();
    std::vector<unsigned char> chunk(read_chunk_bytes);
    for (;;) {
        size_t bytes = 0;
        status = mpg123_read(decoder.get(), chunk.data(), chunk.size(), &bytes);
        const size_t old_size = samples->size();
        samples->resize(old_size + bytes / sizeof(int16_t));
        std::memcpy(samples->data() + old_size, chunk.data(), bytes / sizeof(int16_t) * sizeof(int16_t));
        if (status == MPG123_DONE) break;
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            return fail(error, std::string("the MP3 data is damaged: ") +
                                   mpg123_strerror(decoder.get()));
    }
    if (samples->empty()) return fail(error, "the file holds no audio");
    return true;
}
