#include "app/music/music_player.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "app/music/music_decoder.h"
#include "app/music/streamed_music.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 23 ms per callback: small enough for a smooth clock.
constexpr Uint16 device_buffer_frames = 1024;
// Decoded before the device starts; the worker stays far ahead of the rest.
constexpr uint64_t lead_frames = music_output_rate / 2;

// Written by the audio thread in every callback, read by music_position.
struct DeviceProgress {
    uint64_t frames_handed = 0;      // music and the silence after it
    uint64_t frames_before_last = 0; // what had been handed before the last callback
    Clock::time_point last_callback{};
    bool started = false;
};

enum class ClockSource { none, device, steady };

struct MusicPlayer {
    ClockSource source = ClockSource::none;
    SDL_AudioDeviceID device = 0;
    // Outlives the device: the audio thread reads it until the device closes.
    std::unique_ptr<StreamedMusic> music;
    Clock::time_point silent_start{};
    double last_position = 0.0;
    bool paused = false;
    double paused_position = 0.0; // what the clock holds while paused
    std::mutex progress_lock;
    DeviceProgress progress;

    // The audio thread reads the music and takes the lock until the device
    // is closed, so it closes before they go: also when the process ends
    // while the music plays (a return from main, an exit on a failure).
    ~MusicPlayer() { close_device(); }

    void close_device()
    {
        if (device == 0)
            return;
        SDL_CloseAudioDevice(device);
        SDL_AudioQuit();
        device = 0;
    }
};

MusicPlayer player;

double seconds_since(Clock::time_point start, Clock::time_point now)
{
    return std::chrono::duration<double>(now - start).count();
}

double frames_to_seconds(uint64_t frames)
{
    return static_cast<double>(frames) / music_output_rate;
}

// The audio thread's callback: the next stretch of music, or silence once
// the music is over, so the clock keeps running on the device. Music the
// worker has not decoded yet is waited for: silence is played and the clock
// holds until it is there, so nothing is skipped.
void fill_device_buffer(void*, Uint8* stream, int length)
{
    const Clock::time_point now = Clock::now();
    const uint64_t frames = static_cast<uint64_t>(length / music_bytes_per_frame);
    std::lock_guard<std::mutex> guard(player.progress_lock);
    const uint64_t first = player.progress.frames_handed;
    // SDL's buffer comes from its allocator, aligned for any sample type.
    const MusicCopy copy = player.music->copy_frames(first, reinterpret_cast<int16_t*>(stream), frames);
    std::memset(stream + copy.frames * music_bytes_per_frame, 0,
                static_cast<size_t>(length) - copy.frames * music_bytes_per_frame);
    player.progress.frames_before_last = first;
    player.progress.frames_handed = first + (copy.complete ? frames : copy.frames);
    player.progress.last_callback = now;
    player.progress.started = true;
}

bool is_avoided_driver(const char* name)
{
    // "disk" writes a file into the working directory; "dummy" is silent.
    return std::strcmp(name, "disk") == 0 || std::strcmp(name, "dummy") == 0;
}

SDL_AudioDeviceID open_on_driver(const char* driver)
{
    if (SDL_AudioInit(driver) != 0)
        return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = music_output_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = music_output_channels;
    wanted.samples = device_buffer_frames;
    wanted.callback = fill_device_buffer;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0)
        SDL_AudioQuit();
    return device;
}

// The named driver, or else the first driver that opens a real device. On
// failure *why says what each driver tried answered.
SDL_AudioDeviceID open_output(const char* audio_driver, std::string* why)
{
    if (audio_driver && std::strcmp(audio_driver, "disk") == 0) {
        *why = "the \"disk\" audio driver is never used";
        return 0;
    }
    std::vector<const char*> drivers;
    if (audio_driver)
        drivers.push_back(audio_driver);
    for (int i = 0; !audio_driver && i < SDL_GetNumAudioDrivers(); ++i)
        if (!is_avoided_driver(SDL_GetAudioDriver(i)))
            drivers.push_back(SDL_GetAudioDriver(i));
    why->clear();
    for (const char* driver : drivers) {
        if (const SDL_AudioDeviceID device = open_on_driver(driver))
            return device;
        *why += (why->empty() ? "" : "; ") + std::string(driver) + ": " + SDL_GetError();
    }
    if (drivers.empty())
        *why = "no audio driver is available";
    return 0;
}

void play_silently()
{
    player.source = ClockSource::steady;
    player.silent_start = Clock::now();
}

// What was handed is taken as heard from its callback on: SDL calls back when
// the device (on PulseAudio, the server) has room for a whole buffer, so a
// buffer starts to play about as its callback returns. scripts/bench_av_sync.sh
// measures how far the lights are from the sound on a PulseAudio null sink
// (docs/performance.md has the figures).
double device_position(Clock::time_point now)
{
    std::lock_guard<std::mutex> guard(player.progress_lock);
    const DeviceProgress& progress = player.progress;
    if (!progress.started)
        return 0.0;
    const double estimate = frames_to_seconds(progress.frames_before_last) + seconds_since(progress.last_callback, now);
    return std::min(estimate, frames_to_seconds(progress.frames_handed));
}

// Plays on from `seconds`: the device is handed the music from there, the
// steady clock counts from there.
void continue_from(double seconds)
{
    const Clock::time_point now = Clock::now();
    if (player.source == ClockSource::steady)
        player.silent_start = now - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (player.source == ClockSource::device) {
        const auto frame = static_cast<uint64_t>(seconds * music_output_rate);
        std::lock_guard<std::mutex> guard(player.progress_lock);
        player.progress.frames_handed = frame;
        player.progress.frames_before_last = frame;
        player.progress.last_callback = now;
        player.progress.started = true;
    }
    player.last_position = seconds;
}

// The music is given up: its device and its samples go.
void drop_music()
{
    player.close_device();
    player.music.reset();
}

// One line says why, then the clock runs on its own from now.
void play_silently_as_unplayable(const std::string& path, const char* why, const char* detail)
{
    std::printf("music: cannot play \"%s\": %s%s; running silently on a steady clock\n", path.c_str(), why, detail);
    std::fflush(stdout);
    play_silently();
}

// Decodes the start of the music and opens the device on it, or plays
// silently.
void start_playing(const std::string& path, const char* audio_driver)
{
    std::string error;
    player.music = std::make_unique<StreamedMusic>();
    if (!player.music->start(path, lead_frames, &error)) {
        drop_music();
        play_silently_as_unplayable(path, error.c_str(), "");
        return;
    }
    player.device = open_output(audio_driver, &error);
    if (player.device == 0) {
        drop_music();
        std::printf("music: no audio output device (%s); running silently on a steady clock\n", error.c_str());
        std::fflush(stdout);
        play_silently();
        return;
    }
    player.source = ClockSource::device;
    SDL_PauseAudioDevice(player.device, 0);
}

} // namespace

void start_music(const std::string& path, const char* audio_driver)
{
    stop_music();
    // Memory running out, or no thread for the decoding, leaves the show
    // silent as a damaged file does; the lines are made without the heap.
    try {
        start_playing(path, audio_driver);
    } catch (const std::bad_alloc&) {
        drop_music();
        play_silently_as_unplayable(path, "there is not enough memory to hold it", "");
    } catch (const std::system_error& failure) {
        drop_music();
        play_silently_as_unplayable(path, "its decoding cannot start: ", failure.what());
    }
}

double music_position()
{
    if (player.paused)
        return player.paused_position;
    const Clock::time_point now = Clock::now();
    double position = 0.0;
    if (player.source == ClockSource::device)
        position = device_position(now);
    else if (player.source == ClockSource::steady)
        position = seconds_since(player.silent_start, now);
    // Callbacks arriving early could pull the estimate back a little.
    player.last_position = std::max(player.last_position, position);
    return player.last_position;
}

void seek_music(double seconds)
{
    seconds = std::max(0.0, seconds);
    if (player.paused) {
        player.paused_position = seconds;
        return;
    }
    continue_from(seconds);
}

void pause_music(bool paused)
{
    if (paused == player.paused || player.source == ClockSource::none)
        return;
    if (paused) {
        player.paused_position = music_position();
        player.paused = true;
        if (player.device != 0)
            SDL_PauseAudioDevice(player.device, 1);
        return;
    }
    player.paused = false;
    // What the device had been handed but not played is heard again: a
    // few milliseconds at most.
    continue_from(player.paused_position);
    if (player.device != 0)
        SDL_PauseAudioDevice(player.device, 0);
}

bool music_paused()
{
    return player.paused;
}

void stop_music()
{
    player.close_device();
    player.source = ClockSource::none;
    player.music.reset();
    player.last_position = 0.0;
    player.paused = false;
    player.paused_position = 0.0;
    std::lock_guard<std::mutex> guard(player.progress_lock);
    player.progress = DeviceProgress{};
}

bool try_sound_output(std::string* said)
{
    const SDL_AudioDeviceID device = open_output(nullptr, said);
    if (device == 0)
        return false;
    // Opened paused, and closed before anything is played.
    *said = std::string("the default output opens on the \"") + SDL_GetCurrentAudioDriver() + "\" driver";
    SDL_CloseAudioDevice(device);
    SDL_AudioQuit();
    return true;
}
