#include "engine/vkutil/jpeg_huffman_check.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace vkutil {
namespace {

constexpr int marker_start = 0xFF;
constexpr int start_of_image = 0xD8;
constexpr int end_of_image = 0xD9;
constexpr int define_huffman_tables = 0xC4;
constexpr int most_codes = 256;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Markers with no length after them: stuffed zeros, TEM, restarts and SOI.
bool stands_alone(int marker) { return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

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

} // namespace

// Every marker segment is followed by its length, and the decoder reads any
// it does not know by that length or stops; between segments and through
// the coded data it only looks for the next marker. So every DHT segment it
// could read is found by walking the segments and searching between them
// for markers, as done here (this finds more than the decoder reads: a
// segment after one that stops the decoder, for instance).
bool jpeg_huffman_tables_fit(const char* file)
{
    const std::unique_ptr<std::FILE, CloseFile> stream(std::fopen(file, "rb"));
    std::FILE* in = stream.get();
    if (!in || std::getc(in) != marker_start || marker_code(in) != start_of_image) {
        return true;
    }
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

} // namespace vkutil
