// A JPEG Huffman table counting more codes than a table holds is refused
// before the decoder reads it, wherever the decoder would find it; other
// files pass, and good ones decode as before.
#include "engine/vkutil/jpeg_huffman_check.h"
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

Bytes small_jpeg()
{
    std::vector<unsigned char> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7);
    }
    Bytes jpeg;
    stbi_write_jpg_to_func(
        [](void* out, void* data, int size) {
            auto* bytes = static_cast<unsigned char*>(data);
            static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
        },
        &jpeg, 8, 8, 3, pixels.data(), 90);
    return jpeg;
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

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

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
        {"good", good, true},
        {"overfull_table_before_the_frame", damaged, false},
        {"overfull_table_after_fill_bytes", filled, false},
        {"overfull_table_in_the_file", with_first_table_overfull(good), false},
        {"overfull_second_table_of_a_segment", inserted_after_start(good, second), false},
        {"overfull_bytes_inside_a_comment", inserted_after_start(good, comment), true},
        {"not_a_jpeg", Bytes{0x89, 'P', 'N', 'G', 0xFF, 0xC4, 0x00, 0x13, 0x00, 0x11, 0x11, 0x11}, true},
    };
}

class JpegHuffmanCheck : public testing::TestWithParam<Case> {};

TEST_P(JpegHuffmanCheck, RefusesOnlyTablesThatOverflow)
{
    TempDirectory scratch("engine-test");
    const std::string path = scratch.file("picture.jpg").string();
    write_bytes(path, GetParam().bytes);
    EXPECT_EQ(vkutil::jpeg_huffman_tables_fit(path.c_str()), GetParam().fits);
    if (!GetParam().fits) {
        const vkutil::DecodedPicture picture = vkutil::decode_picture(path.c_str(), 64);
        EXPECT_FALSE(picture.headerRead);
        EXPECT_EQ(picture.pixels, nullptr);
    }
}

TEST(JpegHuffmanCheck, GoodPictureStillDecodes)
{
    TempDirectory scratch("engine-test");
    const std::string path = scratch.file("picture.jpg").string();
    write_bytes(path, small_jpeg());
    const vkutil::DecodedPicture picture = vkutil::decode_picture(path.c_str(), 64);
    EXPECT_TRUE(picture.headerRead);
    EXPECT_EQ(picture.width, 8);
    EXPECT_EQ(picture.height, 8);
    EXPECT_NE(picture.pixels, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegHuffmanCheck, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
