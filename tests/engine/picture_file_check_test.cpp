// What stb_image trusts and should not is refused before it reads the file:
// a JPEG Huffman table counting more codes than a table holds, wherever the
// decoder would find it, and a PNG chunk claiming more bytes than the file
// holds. Other files pass, and good ones decode as before.
#include "engine/vkutil/picture_file_check.h"
#include "engine/vkutil/picture_decoding.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<unsigned char>;

enum class Format { jpeg, png };

// An 8 x 8 picture of three channels.
Bytes small_picture(Format format)
{
    std::vector<unsigned char> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7);
    }
    Bytes file;
    const auto append = [](void* out, void* data, int size) {
        auto* bytes = static_cast<unsigned char*>(data);
        static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
    };
    if (format == Format::jpeg) {
        stbi_write_jpg_to_func(append, &file, 8, 8, 3, pixels.data(), 90);
    } else {
        stbi_write_png_to_func(append, &file, 8, 8, 3, pixels.data(), 8 * 3);
    }
    return file;
}

Bytes small_jpeg()
{
    return small_picture(Format::jpeg);
}

const Bytes idat_type = {'I', 'D', 'A', 'T'};

// The good PNG with its image data chunk claiming a gigabyte.
Bytes with_data_chunk_claiming_a_gigabyte(Bytes png)
{
    const auto type = std::search(png.begin(), png.end(), idat_type.begin(), idat_type.end());
    const Bytes length = {0x40, 0x00, 0x00, 0x00};
    std::copy(length.begin(), length.end(), type - 4);
    return png;
}

// Junk after the end chunk, never read, however long it claims to be.
Bytes with_claiming_junk_after_the_end(Bytes png)
{
    const Bytes junk = {0x7F, 0xFF, 0xFF, 0xFF, 'j', 'u', 'N', 'k'};
    png.insert(png.end(), junk.begin(), junk.end());
    return png;
}

const Bytes dht_marker = {0xFF, 0xC4};

// A DHT segment of one table whose sixteen code counts add up to 272.
Bytes overfull_dht()
{
    Bytes segment = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    segment.insert(segment.end(), 16, 0x11);
    return segment;
}

Bytes inserted_after_start(Bytes jpeg, const Bytes& segment)
{
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The good file with the code counts of its first table raised past what a
// table holds.
Bytes with_first_table_overfull(Bytes jpeg)
{
    const auto dht = std::search(jpeg.begin(), jpeg.end(), dht_marker.begin(), dht_marker.end());
    std::fill(dht + 5, dht + 5 + 16, 0x11);
    return jpeg;
}

struct Case {
    const char* name;
    Bytes bytes;
    bool fits;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<Case> cases()
{
    const Bytes good = small_jpeg();
    Bytes filled = {0xFF, 0xFF, 0xFF};
    const Bytes damaged = inserted_after_start(good, overfull_dht());
    filled.insert(filled.end(), damaged.begin(), damaged.end());
    // The same bytes inside a comment are no table: the decoder skips them.
    Bytes comment = {0xFF, 0xFE, 0x00, 0x15};
    const Bytes table = overfull_dht();
    comment.insert(comment.end(), table.begin(), table.end());
    // Behind a good table in the same segment.
    Bytes second = {0xFF, 0xC4, 0x00, 0x00, 0x00}; // its length is set below
    second.insert(second.end(), 15, 0x00);
    second.push_back(0x01); // one code of 16 bits
    second.push_back(0x00); // its value
    second.push_back(0x01); // the next table
    second.insert(second.end(), 16, 0x11);
    second[3] = static_cast<unsigned char>(second.size() - 2);
    return {
        {"good_jpeg", good, true},
        {"overfull_table_before_the_frame", damaged, false},
        {"overfull_table_after_fill_bytes", filled, false},
        {"overfull_table_in_the_file", with_first_table_overfull(good), false},
        {"overfull_second_table_of_a_segment", inserted_after_start(good, second), false},
        {"overfull_bytes_inside_a_comment", inserted_after_start(good, comment), true},
        {"good_png", small_picture(Format::png), true},
        {"png_data_chunk_claiming_a_gigabyte", with_data_chunk_claiming_a_gigabyte(small_picture(Format::png)), false},
        {"png_junk_after_its_end", with_claiming_junk_after_the_end(small_picture(Format::png)), true},
        {"neither", Bytes{'G', 'I', 'F', '8', 0xFF, 0xC4, 0x00, 0x13, 0x00, 0x11, 0x11, 0x11}, true},
    };
}

class PictureFileCheck : public testing::TestWithParam<Case> {};

TEST_P(PictureFileCheck, RefusesOnlyWhatTheDecoderWouldTrust)
{
    TempDirectory scratch("engine-test");
    const std::string path = scratch.file("picture.jpg").string();
    write_bytes(path, GetParam().bytes);
    EXPECT_EQ(vkutil::fit_for_decoding(path.c_str()), GetParam().fits);
    if (!GetParam().fits) {
        const vkutil::DecodedPicture picture = vkutil::decode_picture(path.c_str(), 64);
        EXPECT_FALSE(picture.headerRead);
        EXPECT_EQ(picture.pixels, nullptr);
    }
}

TEST(PictureFileCheck, GoodPicturesStillDecode)
{
    TempDirectory scratch("engine-test");
    for (const Format format : {Format::jpeg, Format::png}) {
        const std::string path = scratch.file(format == Format::jpeg ? "picture.jpg" : "picture.png").string();
        write_bytes(path, small_picture(format));
        const vkutil::DecodedPicture picture = vkutil::decode_picture(path.c_str(), 64);
        EXPECT_TRUE(picture.headerRead) << path;
        EXPECT_EQ(picture.width, 8) << path;
        EXPECT_EQ(picture.height, 8) << path;
        EXPECT_NE(picture.pixels, nullptr) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PictureFileCheck, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
