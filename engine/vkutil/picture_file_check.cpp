#include "engine/vkutil/picture_file_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace vkutil {
namespace {

constexpr int marker_start = 0xFF;
constexpr int start_of_image = 0xD8;
constexpr int end_of_image = 0xD9;
constexpr int define_huffman_tables = 0xC4;
constexpr int most_codes = 256;
constexpr size_t png_signature_size = 8;
constexpr unsigned char png_signature[png_signature_size] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Markers with no length after them: stuffed zeros, TEM, restarts and SOI.
bool stands_alone(int marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The code of the marker whose first 0xFF has been read: fill bytes (more
// 0xFF) may come before it.
int marker_code(std::FILE* in)
{
    int byte = 0;
    do {
        byte = std::getc(in);
    } while (byte == marker_start);
    return byte;
}

// The tables of a DHT segment whose body is `length` bytes long, taken as
// stb_image takes them: while bytes are left, a class and id byte it checks
// first, then sixteen code counts (0 past the file's end), then the codes.
bool tables_fit(std::FILE* file, long length)
{
    while (length > 0) {
        const int classAndId = std::getc(file);
        if (classAndId == EOF || classAndId >> 4 > 1 || (classAndId & 15) > 3) {
            return true; // the decoder stops here
        }
        int codes = 0;
        for (int bits = 0; bits < 16; ++bits) {
            codes += std::max(std::getc(file), 0);
        }
        if (codes > most_codes) {
            return false;
        }
        if (std::fseek(file, codes, SEEK_CUR) != 0) {
            return true;
        }
        length -= 17 + codes;
    }
    return true;
}

// Every marker segment is followed by its length, and the decoder reads any
// it does not know by that length or stops; between segments and through
// the coded data it only looks for the next marker. So every DHT segment it
// could read is found by walking the segments and searching between them
// for markers, as done here (this finds more than the decoder reads: a
// segment after one that stops the decoder, for instance). The start of
// image marker has been read.
bool huffman_tables_fit(std::FILE* in)
{
    for (;;) {
        int byte = std::getc(in);
        if (byte == EOF) {
            return true;
        }
        if (byte != marker_start) {
            continue;
        }
        byte = marker_code(in);
        if (byte == EOF || byte == end_of_image) {
            return true;
        }
        if (stands_alone(byte)) {
            continue;
        }
        const int high = std::getc(in);
        const int low = std::getc(in);
        if (low == EOF) {
            return true;
        }
        const long length = (high << 8 | low) - 2;
        const long body = std::ftell(in);
        if (byte == define_huffman_tables && !tables_fit(in, length)) {
            return false;
        }
        if (body < 0 || std::fseek(in, body + std::max(length, 0L), SEEK_SET) != 0) {
            return true;
        }
    }
}

uint32_t read_big_endian_32(std::FILE* in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = value << 8 | uint32_t(std::max(std::getc(in), 0));
    }
    return value;
}

// The decoder reads a PNG's chunks one after another up to IEND, each a
// length, a type, the data and a check sum: every one before IEND must lie
// inside the file. The signature has been read.
bool chunks_inside_file(std::FILE* in)
{
    constexpr uint32_t image_end = 0x49454E44; // "IEND"
    if (std::fseek(in, 0, SEEK_END) != 0) {
        return true;
    }
    const long long size = std::ftell(in);
    long long at = png_signature_size;
    while (at + 8 <= size) {
        if (std::fseek(in, long(at), SEEK_SET) != 0) {
            return true;
        }
        const long long length = read_big_endian_32(in);
        if (read_big_endian_32(in) == image_end) {
            return true;
        }
        at += 12 + length;
        if (at > size) {
            return false;
        }
    }
    return true;
}

} // namespace

bool fit_for_decoding(const char* file)
{
    const std::unique_ptr<std::FILE, CloseFile> stream(std::fopen(file, "rb"));
    std::FILE* in = stream.get();
    if (!in) {
        return true;
    }
    unsigned char start[png_signature_size] = {};
    const size_t read = std::fread(start, 1, sizeof start, in);
    if (read == sizeof start && std::equal(start, start + sizeof start, png_signature)) {
        return chunks_inside_file(in);
    }
    // A JPEG starts with a marker: 0xFF, any fill bytes, then SOI.
    if (read < 2 || start[0] != marker_start || std::fseek(in, 1, SEEK_SET) != 0 || marker_code(in) != start_of_image) {
        return true;
    }
    return huffman_tables_fit(in);
}

} // namespace vkutil
