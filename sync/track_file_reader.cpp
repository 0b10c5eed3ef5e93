/*
 * Reads a track file through the given open, read and close functions and reports a verdict
 * together with whatever whole keys it got. The count is checked first, then memory is taken for
 * no more keys than the file's size can hold, and the keys are decoded piece by piece. The result
 * keeps the facts and the declared count, from which the message functions later word the problem.
 */
#include "sync/track_file_reader.h"

#include <algorithm>

#include "sync/track_file_format.h"

namespace {

constexpr size_t keys_per_piece = 1024;

// The keys that arrive whole, up to `wanted`, decoded as they come; fewer
// when the file ends early (it shrank since it was opened).
int32_t read_whole_keys(const TrackFileIo& io, void* file, TrackKey* keys, int32_t wanted)
{
    // Packed file bytes cannot be read straight into TrackKey objects, so they pass through this
    // stack buffer of 9216 bytes.
    unsigned char piece[keys_per_piece * track_key_size];
    int32_t done = 0;
    while (done < wanted) {
        const size_t asked = std::min<size_t>(keys_per_piece, size_t(wanted - done));
        // The element is one 9-byte key, so the result counts whole keys and a key cut off at the
        // end is not decoded.
        const size_t got = io.read(piece, track_key_size, asked, file);
        for (size_t index = 0; index < got; ++index)
            keys[done + int32_t(index)] = decode_track_key(piece + index * track_key_size);
        done += int32_t(got);
        if (got < asked)
            break;
    }
    return done;
}

// Decides on the count before any key is read, then reads the keys the
// file's size holds.
TrackFileVerdict read_keys(const TrackFileIo& io, void* file, TrackFileRead& read)
{
    unsigned char count_bytes[track_count_size];
    // Testing the size first also keeps the subtraction of the count's 4 bytes below from wrapping
    // round.
    if (read.facts.size < track_count_size || io.read(count_bytes, track_count_size, 1, file) != 1)
        return TrackFileVerdict::no_count;
    read.declared_count = decode_le_i32(count_bytes);
    // Must come before the cast to size_t, which would turn -1 into a huge number and report it as
    // too many keys.
    if (read.declared_count < 0)
        return TrackFileVerdict::negative_count;
    if (size_t(read.declared_count) > most_track_keys)
        return TrackFileVerdict::too_many_keys;

    // A count of 10 in a 50-byte file gives min(10, 46 / 9) = 5 keys. The count limit keeps the
    // result within int32_t.
    const auto held = int32_t(
        std::min<uint64_t>(uint64_t(read.declared_count), (read.facts.size - track_count_size) / track_key_size));
    if (held > 0) {
        // Taken with malloc because replace_track_keys releases the array into the track, where
        // std::free ends it.
        read.keys.reset(static_cast<TrackKey*>(std::malloc(size_t(held) * sizeof(TrackKey))));
        if (!read.keys)
            return TrackFileVerdict::out_of_memory;
        read.key_count = read_whole_keys(io, file, read.keys.get(), held);
        // Keeps the rule that keys is null exactly when key_count is 0.
        if (read.key_count == 0)
            read.keys.reset();
    }
    // The first test catches a file that shrank while being read, the second one with surplus
    // bytes: 3 keys need exactly 31. A count of 0 in a 4-byte file is whole, with null keys.
    const bool whole = read.key_count == read.declared_count && read.facts.size == track_file_size(read.declared_count);
    return whole ? TrackFileVerdict::whole : TrackFileVerdict::wrong_size;
}

} // namespace

TrackFileRead read_track_file(const TrackFileIo& io, const char* path)
{
    TrackFileRead read;
    void* file = io.open(path, read.facts);
    if (!file) {
        read.verdict =
            read.facts.kind == TrackFileKind::missing ? TrackFileVerdict::missing : TrackFileVerdict::not_a_file;
        return read;
    }
    // Every verdict comes back here, so the file is closed once whatever went wrong.
    read.verdict = read_keys(io, file, read);
    io.close(file);
    return read;
}

std::string track_file_problem(const TrackFileRead& read)
{
    const std::string count = std::to_string(read.declared_count);
    switch (read.verdict) {
    case TrackFileVerdict::whole:
    case TrackFileVerdict::missing:
        // These two have nothing to report; callers sort them out before they build a notice.
        return "";
    case TrackFileVerdict::not_a_file:
        return track_file_kind_text(read.facts.kind);
    case TrackFileVerdict::no_count:
        return "it holds " + std::to_string(read.facts.size) + " bytes, too few for its " +
               std::to_string(track_count_size) + "-byte key count";
    case TrackFileVerdict::negative_count:
        return "its key count is " + count + ", which is negative";
    case TrackFileVerdict::too_many_keys:
        return "its key count " + count + " is above the " + std::to_string(most_track_keys) + " keys a track may hold";
    case TrackFileVerdict::wrong_size:
        return "its key count " + count + " needs " + std::to_string(track_file_size(read.declared_count)) +
               " bytes; it holds " + std::to_string(read.facts.size);
    case TrackFileVerdict::out_of_memory:
        return "there is not enough memory for its " + count + " keys";
    }
    return "";
}

std::string track_file_notice(const std::string& path, const std::string& outcome, const TrackFileRead& read)
{
    return "tracks: \"" + path + "\" " + outcome + ": " + track_file_problem(read);
}
