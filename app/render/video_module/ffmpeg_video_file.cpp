/*
 * Makes an MP4 through FFmpeg from RGB pictures and 16-bit sound. open_encoders sets up encoders,
 * converters and streams; start_file ties the muxer to the caller's file and writes the header;
 * add_picture encodes one picture and the sound up to its end; finish drains both encoders and
 * writes the trailer. They must run in that order, since each relies on what the earlier ones left
 * in the shared Streams. The muxer reaches the file through callbacks, and failures come back as
 * text, with the file's own words preferred to FFmpeg's.
 */
#include "app/render/video_file.h"

#include "app/music/music_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>

namespace {

// FFmpeg's own messages would add lines of their own to the program's one
// line; the last error among them is kept to say why a step failed.
std::string last_library_error;

// FFmpeg's levels grow as messages matter less, so this drops warnings and below. A later error
// replaces the one kept, and its newline is cut because the text ends up inside a longer line.
void keep_library_error(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    int printPrefix = 0;
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &printPrefix);
    last_library_error = line;
    while (!last_library_error.empty() && last_library_error.back() == '\n') {
        last_library_error.pop_back();
    }
}

std::string error_text(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The library's own words when it gave any, else the error code's.
std::string failure(int code)
{
    const std::string said = last_library_error.empty() ? error_text(code) : last_library_error;
    // Cleared once told, so the same words are not given again as the reason for a later failure.
    last_library_error.clear();
    return said;
}

std::string size_text(const VideoFormat& format)
{
    return std::to_string(format.width) + " x " + std::to_string(format.height) + " pictures at " +
           std::to_string(format.fps) + " frames per second";
}

// The file's bytes go through the caller's WholeFile, never a path FFmpeg
// opens: each AVIOContext reads or writes at a position of its own there.
// The first error the file gave is kept: its words ("No space left on
// device") say more than FFmpeg's code for it.
struct FilePlace {
    // Not owned: the file must outlive every context made over it.
    WholeFile* file = nullptr;
    int64_t position = 0;
    // Points at the fileError in Streams, which the writing and the reading context share.
    std::string* fileError = nullptr;
};

// FFmpeg 7 hands the bytes to write as const.
#if LIBAVFORMAT_VERSION_MAJOR < 61
using BytesToWrite = uint8_t*;
#else
using BytesToWrite = const uint8_t*;
#endif

int keep_file_error(const FilePlace& place, const std::string& error)
{
    if (place.fileError->empty()) {
        *place.fileError = error;
    }
    // FFmpeg sees only this general code; the words reach the caller through fileError and
    // FfmpegVideoFile::said.
    return AVERROR(EIO);
}

int write_to_file(void* opaque, BytesToWrite bytes, int size)
{
    FilePlace& place = *static_cast<FilePlace*>(opaque);
    const std::string error =
        place.file->write_at(static_cast<uint64_t>(place.position), {bytes, static_cast<size_t>(size)});
    if (!error.empty()) {
        return keep_file_error(place, error);
    }
    // The position moves only after a write that worked, and the whole size is reported as taken.
    place.position += size;
    return size;
}

int read_from_file(void* opaque, uint8_t* bytes, int size)
{
    FilePlace& place = *static_cast<FilePlace*>(opaque);
    size_t got = 0;
    const std::string error =
        place.file->read_at(static_cast<uint64_t>(place.position), {bytes, static_cast<size_t>(size)}, &got);
    if (!error.empty()) {
        return keep_file_error(place, error);
    }
    // FFmpeg expects the end of a file as AVERROR_EOF, not as a read of zero bytes.
    if (got == 0) {
        return AVERROR_EOF;
    }
    place.position += static_cast<int64_t>(got);
    return static_cast<int>(got);
}

int64_t seek_in_file(void* opaque, int64_t offset, int whence)
{
    FilePlace& place = *static_cast<FilePlace*>(opaque);
    const auto size = static_cast<int64_t>(place.file->size());
    // AVSEEK_FORCE is a flag that can be added to any whence, so it is masked off before
    // comparing. AVSEEK_SIZE only asks for the size and must leave the position alone.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        place.position = offset;
        return place.position;
    case SEEK_CUR:
        place.position += offset;
        return place.position;
    case SEEK_END:
        place.position = size + offset;
        return place.position;
    default:
        return AVERROR(EINVAL);
    }
}

constexpr int file_buffer_size = 64 * 1024;

// An AVIOContext over the file at `place`, which it owns from then on;
// null when there is no memory for it.
AVIOContext* file_context(FilePlace* place, bool writing)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(file_buffer_size));
    AVIOContext* context = buffer == nullptr ? nullptr
                                             : avio_alloc_context(buffer, file_buffer_size, writing ? 1 : 0, place,
                                                                  writing ? nullptr : read_from_file,
                                                                  writing ? write_to_file : nullptr, seek_in_file);
    // The context takes over the buffer only when it could be made. Otherwise buffer and place are
    // both freed here, so a caller has nothing to clean up after a null; av_free accepts a null
    // buffer.
    if (context == nullptr) {
        av_free(buffer);
        delete place;
    }
    return context;
}

// Frees the place, the buffer and the context, and leaves the pointer null. The buffer is taken
// from the context because FFmpeg may have replaced the one first given. Nothing is flushed, so
// bytes still in the buffer are dropped.
void free_file_context(AVIOContext** context)
{
    if (*context == nullptr) {
        return;
    }
    delete static_cast<FilePlace*>((*context)->opaque);
    av_freep(&(*context)->buffer);
    avio_context_free(context);
}

// The MP4 muxer reads back what it wrote, through a second context it opens
// here, when it moves the index to the front; that is all it opens.
int open_for_reading_back(AVFormatContext* container, AVIOContext** context, const char*, int flags, AVDictionary**)
{
    // A request to write is refused, which leaves the context made in start_file as the muxer's
    // one way to write.
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(EPERM);
    }
    // start_file put the writing context's place here. The reader gets a place of its own starting
    // at 0, so reading back does not move the writing position.
    const FilePlace& written = *static_cast<FilePlace*>(container->opaque);
    *context = file_context(new FilePlace{written.file, 0, written.fileError}, false);
    return *context != nullptr ? 0 : AVERROR(ENOMEM);
}

// Only the context and its place go; the WholeFile stays open for the writing side.
int close_reading_back(AVFormatContext*, AVIOContext* context)
{
    free_file_context(&context);
    return 0;
}

// Owns all that one video needs, so a step that fails halfway can simply return: the destructor
// frees whatever was made by then, and pointers not yet set are null, which the free calls accept.
// The two AVStreams belong to the container and are freed with it.
struct Streams {
    AVFormatContext* container = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* toYuv = nullptr;
    SwrContext* toPlanar = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* soundFrame = nullptr;
    AVPacket* packet = nullptr;
    VideoFormat format;
    std::vector<int16_t> sound;
    int64_t picturesWritten = 0;
    int64_t soundWritten = 0; // in sample frames
    std::string fileError;    // the file's own words for the first write or read that failed

    ~Streams()
    {
        // The file context goes first, while the container still leads to it;
        // avformat_free_context does not free it.
        if (container != nullptr) {
            free_file_context(&container->pb);
        }
        avformat_free_context(container);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        sws_freeContext(toYuv);
        swr_free(&toPlanar);
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
    }

    // Samples are interleaved, so with two channels 88200 values are 44100 sample frames.
    int64_t sound_frames() const { return static_cast<int64_t>(sound.size()) / music_output_channels; }

    // Sends one frame (null: the end) and writes every packet it gives.
    std::string encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
    {
        int result = avcodec_send_frame(codec, frame);
        if (result < 0) {
            return "the encoder refused a frame: " + failure(result);
        }
        // One frame in may give no packet or several, because encoders hold frames back; a null
        // frame makes them give up the rest.
        while ((result = avcodec_receive_packet(codec, packet)) >= 0) {
            if (codec->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration == 0) {
                packet->duration = 1; // one frame: the last one's sets the video's length
            }
            // The packet's times are in the encoder's time base, but the muxer may have picked
            // another for the stream when it wrote the header.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank for the next round, holding
            // data back as needed to put pictures and sound in order of time.
            result = av_interleaved_write_frame(container, packet);
            if (result < 0) {
                return "could not write to the file: " + failure(result);
            }
        }
        // EAGAIN means the encoder wants another frame and EOF that it is drained; both are the
        // normal end of the loop.
        if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            return "the encoder failed: " + failure(result);
        }
        return {};
    }

    // Sound up to sample frame `end`: whole encoder frames only, unless it
    // is the very end of the sound.
    std::string encode_sound_until(int64_t end)
    {
        const int64_t step = audio->frame_size;
        // With a step of 1024 and `end` at 1470, one frame of 1024 goes out and 446 samples wait
        // for the next call. Only the last frame of the sound may be short, as the encoder accepts
        // a short frame only at its end.
        while (soundWritten < end && (end - soundWritten >= step || end == sound_frames())) {
            const int count = static_cast<int>(std::min(step, end - soundWritten));
            // The encoder may still hold the buffers of the frame sent before; this gives the
            // frame new ones in that case, so sound not yet encoded is not overwritten.
            const int result = av_frame_make_writable(soundFrame);
            if (result < 0) {
                return "no memory for the sound: " + failure(result);
            }
            soundFrame->nb_samples = count;
            const uint8_t* input = reinterpret_cast<const uint8_t*>(sound.data() + soundWritten * 2);
            // Both sides have the same rate, so only the sample format and layout change and as
            // many samples must come out as went in.
            if (swr_convert(toPlanar, soundFrame->data, count, &input, count) != count) {
                return "the sound could not be converted for its encoder";
            }
            // The encoder's time base is one sample frame, so the count written so far is the time
            // stamp.
            soundFrame->pts = soundWritten;
            if (std::string error = encode(audio, audioStream, soundFrame); !error.empty()) {
                return error;
            }
            soundWritten += count;
        }
        return {};
    }
};

AVCodecContext* open_video_encoder(const VideoFormat& format, bool globalHeader, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        *error = "FFmpeg has no H.264 encoder (libx264)";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = static_cast<int>(format.width);
    context->height = static_cast<int>(format.height);
    // One tick is one picture, so a picture's time stamp is its index.
    context->time_base = AVRational{1, format.fps};
    context->framerate = AVRational{format.fps, 1};
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // The pictures are sRGB, turned into limited-range BT.709 YUV (to_yuv).
    context->color_range = AVCOL_RANGE_MPEG;
    context->colorspace = AVCOL_SPC_BT709;
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_IEC61966_2_1;
    // MP4 keeps the codec's parameters in its header, so the encoder has to produce them on
    // opening instead of repeating them among the pictures.
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The drawing needs the processor far more than the encoder; "veryfast"
    // takes under half of "medium"'s time per frame for a file no larger here.
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    // Asks for a constant quality rather than a bit rate, so the file's size follows what the
    // pictures show; a lower number means better quality and a larger file.
    av_opt_set(context->priv_data, "crf", "18", 0);
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        *error = "could not open the H.264 encoder for " + size_text(format) + ": " + failure(result);
        // Also sets the pointer to null, so the return below reports the failure.
        avcodec_free_context(&context);
    }
    return context;
}

AVCodecContext* open_audio_encoder(bool globalHeader, std::string* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
        *error = "FFmpeg has no AAC encoder";
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // FFmpeg's AAC encoder takes planar float samples, hence the toPlanar conversion before each
    // frame.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = music_output_rate;
    av_channel_layout_default(&context->ch_layout, music_output_channels);
    context->bit_rate = 192000;
    context->time_base = AVRational{1, music_output_rate};
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        *error = "could not open the AAC encoder: " + failure(result);
        avcodec_free_context(&context);
    }
    return context;
}

SwsContext* to_yuv(const VideoFormat& format)
{
    const int width = static_cast<int>(format.width);
    const int height = static_cast<int>(format.height);
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (context != nullptr) {
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in (1), limited-range YUV out (0), matching the tags open_video_encoder
        // sets; with swscale's default matrix the colours would shift when played. The last three
        // values leave brightness, contrast and saturation unchanged, 1 << 16 being 1.0 in fixed
        // point.
        sws_setColorspaceDetails(context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    return context;
}

// Serves both kinds of encoder: av_frame_get_buffer tells a picture from sound by whether the size
// or the sample count is set. The encoder must be open already, since frame_size is known only
// then. Null when the buffers cannot be had.
AVFrame* make_frame(const AVCodecContext* codec)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = codec->codec_type == AVMEDIA_TYPE_VIDEO ? static_cast<int>(codec->pix_fmt)
                                                            : static_cast<int>(codec->sample_fmt);
    frame->width = codec->width;
    frame->height = codec->height;
    frame->nb_samples = codec->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
    }
    return frame;
}

// The module's VideoFile: FFmpeg's muxer, encoders and converters.
class FfmpegVideoFile final : public VideoFile {
public:
    std::string open_encoders(const VideoFormat& format, std::vector<int16_t> sound) override;
    std::string start_file(WholeFile& file) override;
    std::string add_picture(const Picture& picture) override;
    std::string finish() override;

private:
    // The file's own words when a failure came from it.
    std::string said(const std::string& error) const
    {
        // An empty error stays empty, so a step that worked is not turned into a failure.
        return error.empty() || streams.fileError.empty() ? error : streams.fileError;
    }

    Streams streams;
};

} // namespace

std::string FfmpegVideoFile::open_encoders(const VideoFormat& format, std::vector<int16_t> sound)
{
    // Installed before the other FFmpeg calls, so failure() has the library's words from the first
    // step on. The callback holds for the whole library, not for this object alone.
    av_log_set_callback(keep_library_error);
    Streams& s = streams;
    s.format = format;
    s.sound = std::move(sound);
    // The container comes first because its format decides whether the encoders need global
    // headers. It has no file yet; start_file supplies one.
    const int made = avformat_alloc_output_context2(&s.container, nullptr, "mp4", nullptr);
    if (made < 0) {
        return "FFmpeg cannot write MP4: " + failure(made);
    }
    const bool globalHeader = (s.container->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::string error;
    s.video = open_video_encoder(format, globalHeader, &error);
    if (s.video == nullptr) {
        return error;
    }
    s.audio = open_audio_encoder(globalHeader, &error);
    if (s.audio == nullptr) {
        return error;
    }
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, music_output_channels);
    swr_alloc_set_opts2(&s.toPlanar, &stereo, s.audio->sample_fmt, music_output_rate, &stereo, AV_SAMPLE_FMT_S16,
                        music_output_rate, 0, nullptr);
    s.toYuv = to_yuv(format);
    s.picture = make_frame(s.video);
    s.soundFrame = make_frame(s.audio);
    s.packet = av_packet_alloc();
    // The conversions and frames are checked together; swr_init runs only once toPlanar is known
    // not to be null.
    if (s.toPlanar == nullptr || swr_init(s.toPlanar) < 0 || s.toYuv == nullptr || s.picture == nullptr ||
        s.soundFrame == nullptr || s.packet == nullptr) {
        return "could not set up the conversion of pictures and sound for the encoders";
    }

    s.videoStream = avformat_new_stream(s.container, nullptr);
    s.audioStream = avformat_new_stream(s.container, nullptr);
    if (s.videoStream == nullptr || s.audioStream == nullptr) {
        return "could not add the streams to the video";
    }
    // Copied only now because opening an encoder fills in the parameters the MP4 header needs.
    avcodec_parameters_from_context(s.videoStream->codecpar, s.video);
    s.videoStream->time_base = s.video->time_base;
    avcodec_parameters_from_context(s.audioStream->codecpar, s.audio);
    s.audioStream->time_base = s.audio->time_base;
    return {};
}

std::string FfmpegVideoFile::start_file(WholeFile& file)
{
    Streams& s = streams;
    s.container->pb = file_context(new FilePlace{&file, 0, &s.fileError}, true);
    if (s.container->pb == nullptr) {
        return "no memory for the file's buffer";
    }
    // open_for_reading_back has only the container to go by and finds the file through this
    // pointer.
    s.container->opaque = s.container->pb->opaque;
    s.container->io_open = open_for_reading_back;
    s.container->io_close2 = close_reading_back;
    // The index at the front, so that a player can start before the whole file is there.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int written = avformat_write_header(s.container, &options);
    // The muxer leaves the options it did not use in the dictionary, so it is freed whether or not
    // the header was written.
    av_dict_free(&options);
    if (written < 0) {
        return said("could not start the file: " + failure(written));
    }
    return {};
}

std::string FfmpegVideoFile::add_picture(const Picture& picture)
{
    Streams& s = streams;
    // The encoder may still hold earlier pictures by reference, so the frame must not be drawn
    // over while it is shared.
    const int made = av_frame_make_writable(s.picture);
    if (made < 0) {
        return "no memory for the picture: " + failure(made);
    }
    const uint8_t* rows[] = {picture.rgb.data()};
    const int strides[] = {static_cast<int>(picture.width * 3)};
    sws_scale(s.toYuv, rows, strides, 0, static_cast<int>(picture.height), s.picture->data, s.picture->linesize);
    s.picture->pts = s.picturesWritten;
    if (std::string error = s.encode(s.video, s.videoStream, s.picture); !error.empty()) {
        return said(error);
    }
    s.picturesWritten += 1;
    // Counted from the start, so fractions do not add up: at 44100 Hz and 24 frames per second a
    // picture lasts 1837.5 samples, and the sound ends at 1837, then at 3675. The limit below
    // stops at the end of a sound shorter than the video.
    const int64_t soundEnd = s.picturesWritten * music_output_rate / s.format.fps;
    return said(s.encode_sound_until(std::min(soundEnd, s.sound_frames())));
}

std::string FfmpegVideoFile::finish()
{
    Streams& s = streams;
    // The remaining sound goes in before the encoders are drained, because an encoder takes no
    // more frames once it has been sent null.
    if (std::string error = s.encode_sound_until(s.sound_frames()); !error.empty()) {
        return said(error);
    }
    if (std::string error = s.encode(s.video, s.videoStream, nullptr); !error.empty()) {
        return said(error);
    }
    if (std::string error = s.encode(s.audio, s.audioStream, nullptr); !error.empty()) {
        return said(error);
    }
    // Writes the index and, with faststart, moves it to the front, which is when the reading
    // callbacks are used.
    const int written = av_write_trailer(s.container);
    if (written < 0) {
        return said("could not finish the file: " + failure(written));
    }
    // The last of the buffer goes out here; its failure is the file's.
    avio_flush(s.container->pb);
    // avio_flush returns nothing, so a failed write shows only in the context's error field.
    if (s.container->pb->error < 0) {
        return said("could not finish the file: " + failure(s.container->pb->error));
    }
    return {};
}

#if defined(_WIN32)
#define ZARMUN_VIDEO_EXPORT __declspec(dllexport)
#else
#define ZARMUN_VIDEO_EXPORT __attribute__((visibility("default")))
#endif

// C linkage keeps the name unmangled, so the loader can look it up as text; it must stay equal to
// create_video_file_symbol.
extern "C" ZARMUN_VIDEO_EXPORT VideoFile* zarmun_create_video_file()
{
    return new FfmpegVideoFile();
}
