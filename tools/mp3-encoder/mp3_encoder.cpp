/*
 * Encodes PCM to MP3 in memory and writes the file as the last step, so a failure while encoding
 * never reaches the disk. The input is checked first, then LAME is set up, fed chunk by chunk and
 * flushed. Only after the flush can the finished length tag be fetched and copied over the
 * placeholder at the front. One chunk buffer is reused for the encoded chunks, the flushed tail
 * and the tag.
 */
#include "tools/mp3-encoder/mp3_encoder.h"

#include "assets/whole_file.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kBitrateKbps = 128;
// LAME's V2: the bit rate follows the sound, from 32 kbps for silence up.
constexpr float kVbrQuality = 2.0f;
// Samples per channel handed to LAME at a time.
constexpr int kChunkFrames = 8192;

// Lets the handle close LAME on every way out of encode_mp3, early failures included.
struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};
using LameHandle = std::unique_ptr<lame_global_flags, LameCloser>;

bool fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

bool is_mpeg_rate(int rate)
{
    for (int valid : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        if (rate == valid)
            return true;
    return false;
}

// LAME asks for at least 1.25 * samples + 7200 bytes of room per call.
size_t worst_case_bytes(int frames)
{
    // For a full chunk of 8192 frames this gives 10240 + 7200 = 17440 bytes.
    return static_cast<size_t>(frames) * 5 / 4 + 7200;
}

// Returns an empty handle when LAME cannot be created or refuses the settings. All settings have
// to be made before lame_init_params, which puts them into effect.
LameHandle open_lame(int sample_rate, int channels, Mp3Form form)
{
    LameHandle lame(lame_init());
    if (!lame)
        return lame;
    lame_set_in_samplerate(lame.get(), sample_rate);
    // Set explicitly because LAME may otherwise choose a lower output rate to suit the bit rate.
    lame_set_out_samplerate(lame.get(), sample_rate);
    lame_set_num_channels(lame.get(), channels);
    lame_set_mode(lame.get(), channels == 1 ? MONO : JOINT_STEREO);
    if (form.variable_bitrate) {
        lame_set_VBR(lame.get(), vbr_default);
        lame_set_VBR_quality(lame.get(), kVbrQuality);
    } else {
        lame_set_brate(lame.get(), kBitrateKbps);
    }
    lame_set_quality(lame.get(), 5);
    lame_set_bWriteVbrTag(lame.get(), form.without_length_tag ? 0 : 1);
    if (lame_init_params(lame.get()) < 0)
        lame.reset();
    return lame;
}

// Encodes one chunk of `frames` sample frames starting at `samples`; returns
// the bytes produced or a negative LAME error code.
int encode_chunk(lame_global_flags* lame, const int16_t* samples, int frames, int channels, unsigned char* out,
                 size_t out_size)
{
    const int room = static_cast<int>(out_size);
    // LAME counts samples per channel here, so `frames` is passed as it is and not doubled for
    // stereo. The cast is needed because this call takes a non-const pointer.
    if (channels == 2)
        return lame_encode_buffer_interleaved(lame, const_cast<short*>(samples), frames, out, room);
    return lame_encode_buffer(lame, samples, samples, frames, out, room);
}

} // namespace

bool encode_mp3(const std::string& path, const std::vector<int16_t>& interleaved, int sample_rate, int channels,
                std::string* error, Mp3Form form)
{
    if (channels != 1 && channels != 2)
        return fail(error, "mp3 encoder: " + std::to_string(channels) + " channels (only 1 or 2 are supported)");
    if (!is_mpeg_rate(sample_rate))
        return fail(error, "mp3 encoder: " + std::to_string(sample_rate) + " Hz is not an MPEG sample rate");
    if (interleaved.size() % static_cast<size_t>(channels) != 0)
        return fail(error, "mp3 encoder: the sample count is not a whole number of frames");

    LameHandle lame = open_lame(sample_rate, channels, form);
    if (!lame)
        return fail(error, "mp3 encoder: LAME refused the encoding parameters");

    std::vector<unsigned char> mp3;
    std::vector<unsigned char> chunk(worst_case_bytes(kChunkFrames));
    const size_t total_frames = interleaved.size() / static_cast<size_t>(channels);
    // 20000 frames go in as 8192, 8192 and 3616. Empty input skips the loop and goes straight to
    // the flush.
    for (size_t frame = 0; frame < total_frames; frame += kChunkFrames) {
        const int frames = static_cast<int>(std::min<size_t>(kChunkFrames, total_frames - frame));
        // The offset is in samples, not frames: the second stereo chunk starts at sample 16384.
        const int bytes = encode_chunk(lame.get(), interleaved.data() + frame * channels, frames, channels,
                                       chunk.data(), chunk.size());
        // Zero is not an error: LAME holds samples back until it can put out whole frames.
        if (bytes < 0)
            return fail(error, "mp3 encoder: LAME failed with code " + std::to_string(bytes));
        mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + bytes);
    }
    // Drains what LAME still holds; without this the end of the sound would be lost.
    const int tail = lame_encode_flush(lame.get(), chunk.data(), static_cast<int>(chunk.size()));
    if (tail < 0)
        return fail(error, "mp3 encoder: LAME failed with code " + std::to_string(tail));
    mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + tail);

    // With a tag, the first frame is its placeholder (delay, padding,
    // length), which is only known now that everything is encoded.
    const size_t tag_size =
        form.without_length_tag ? 0 : lame_get_lametag_frame(lame.get(), chunk.data(), chunk.size());
    // The tag replaces bytes in place, so the audio frames after it do not move. A size of 0 means
    // there is no tag to copy.
    if (tag_size > 0 && tag_size <= mp3.size())
        std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(tag_size), mp3.begin());

    if (const std::string failure = write_whole_file(path, mp3); !failure.empty())
        return fail(error, "mp3 encoder: cannot write \"" + path + "\": " + failure);
    return true;
}
