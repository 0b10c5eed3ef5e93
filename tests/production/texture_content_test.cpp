#include <gtest/gtest.h>

#include <stb_image.h>

#include "production/production_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Where gtest looks for it: a texture shown by its file.
namespace production_content {
void PrintTo(const TextureFile& file, std::ostream* out)
{
    *out << file.path;
}
} // namespace production_content

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    int file_channels = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The file of a texture in the content list, as the build made it.
std::string texture_path(std::string_view name)
{
    for (const production_content::TextureFile& texture : production_content::textures)
        if (texture.name == name)
            return std::string(PRODUCTION_DIR) + "/" + texture.path;
    ADD_FAILURE() << "no texture " << name << " in the content list";
    return {};
}

Picture load(std::string_view name)
{
    Picture picture;
    const std::string path = texture_path(name);
    stbi_uc* data = stbi_load(path.c_str(), &picture.width, &picture.height, &picture.file_channels, 4);
    if (data) {
        picture.rgba.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 4);
        stbi_image_free(data);
    }
    return picture;
}

// The inverse of the sRGB byte encoding: what the GPU samples from a byte.
float srgb_decode(uint8_t byte)
{
    float c = byte / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Flow along u as the flowmap shader reads it, in [-1, 1].
float flow_u(const Picture& flow, int x, int y)
{
    return srgb_decode(flow.at(x, y)[0]) * 2.0f - 1.0f;
}

// The title's letters as drawn, the gap between words left out.
std::vector<char> title_letters()
{
    std::vector<char> letters;
    for (char c : std::string_view(production_content::title))
        if (c != ' ')
            letters.push_back(c);
    return letters;
}

struct ExpectedShape {
    int min_width = 0;
    int min_height = 0;
    int file_channels = 0; // 3 for the JPEG pictures, 4 for PNGs with alpha
};

struct NamedShape {
    const char* name;
    ExpectedShape shape;
};

const NamedShape picture_shapes[] = {
    {production_content::jupiter_color_texture, {2048, 1024, 3}},
    {production_content::jupiter_flowmap_texture, {2048, 1024, 4}},
    {production_content::frame_texture, {1700, 900, 3}},
    {production_content::black_texture, {1, 1, 4}},
};
constexpr ExpectedShape letter_shape{256, 256, 4};

// What the texture named `name` must be; a listed texture without a
// promised shape fails the test.
ExpectedShape expected_shape(std::string_view name)
{
    for (const NamedShape& picture : picture_shapes)
        if (name == picture.name)
            return picture.shape;
    const std::vector<char> letters = title_letters();
    if (name.size() == 1 && std::ranges::find(letters, name[0]) != letters.end())
        return letter_shape;
    ADD_FAILURE() << "no shape promised for the listed texture " << name;
    return {};
}

// Every texture the content list names, as the build made it.
class GeneratedTexture : public testing::TestWithParam<production_content::TextureFile> {};

TEST_P(GeneratedTexture, DecodesWithItsSizeAndChannels)
{
    const production_content::TextureFile texture = GetParam();
    const ExpectedShape expected = expected_shape(texture.name);
    Picture picture = load(texture.name);
    ASSERT_FALSE(picture.rgba.empty()) << texture.path << ": " << stbi_failure_reason();
    EXPECT_GE(picture.width, expected.min_width);
    EXPECT_GE(picture.height, expected.min_height);
    EXPECT_EQ(picture.file_channels, expected.file_channels);
}

TEST(GeneratedTextures, AreTheFourPicturesAndOnePerTitleLetter)
{
    EXPECT_EQ(std::size(production_content::textures), std::size(picture_shapes) + title_letters().size());
}

INSTANTIATE_TEST_SUITE_P(ListedFiles, GeneratedTexture, testing::ValuesIn(production_content::textures),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param.path).filename().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(PlanetMaps, ShareOneMappingAndJoinSeamlesslyWhereUWraps)
{
    Picture colour = load(production_content::jupiter_color_texture);
    Picture flow = load(production_content::jupiter_flowmap_texture);
    ASSERT_FALSE(colour.rgba.empty());
    ASSERT_FALSE(flow.rgba.empty());
    EXPECT_EQ(colour.width, flow.width);
    EXPECT_EQ(colour.height, flow.height);
    // Across the seam (last column to first) the maps change no more than
    // between two neighbouring columns elsewhere.
    struct Map {
        const Picture* picture;
        int tolerance;
    };
    for (Map map : {Map{&flow, 6}, Map{&colour, 24}}) {
        const Picture& p = *map.picture;
        int worst = 0;
        for (int y = 0; y < p.height; ++y)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(p.at(0, y)[c] - p.at(p.width - 1, y)[c]));
        EXPECT_LE(worst, map.tolerance) << "seam of a " << p.width << "-wide map";
    }
}

TEST(PlanetFlow, DriftsAlongTheBandsInAlternatingDirections)
{
    Picture flow = load(production_content::jupiter_flowmap_texture);
    ASSERT_FALSE(flow.rgba.empty());
    // Every texel is lit planet surface with full flow strength.
    for (size_t i = 2; i < flow.rgba.size(); i += 4)
        ASSERT_EQ(flow.rgba[i], 255) << "texel " << i / 4;
    // Down one column clear of the storms (longitude 90) the drift changes
    // direction from band to band: sixteen bands give well over ten reversals.
    const int column = flow.width / 4;
    int reversals = 0;
    float previous = 0.0f;
    for (int y = 0; y < flow.height; ++y) {
        float u = flow_u(flow, column, y);
        if (std::fabs(u) < 0.05f)
            continue;
        if (previous != 0.0f && (u > 0.0f) != (previous > 0.0f))
            ++reversals;
        previous = u;
    }
    EXPECT_GE(reversals, 10);
}

TEST(PlanetFlow, SwirlsAroundTheGreatOval)
{
    Picture flow = load(production_content::jupiter_flowmap_texture);
    ASSERT_FALSE(flow.rgba.empty());
    // The great oval sits at longitude 345, latitude -22.5, 12.5 x 7 degrees.
    auto texel = [&](float longitude, float latitude) {
        int x = static_cast<int>(longitude / 360.0f * flow.width);
        int y = static_cast<int>((90.0f - latitude) / 180.0f * flow.height);
        return std::pair{flow_u(flow, x, y), srgb_decode(flow.at(x, y)[1]) * 2.0f - 1.0f};
    };
    // North and south of the centre the flow runs in opposite directions
    // along u; east and west of it, in opposite directions along v.
    auto [north_u, north_v] = texel(345.0f, -22.5f + 5.0f);
    auto [south_u, south_v] = texel(345.0f, -22.5f - 5.0f);
    auto [east_u, east_v] = texel(345.0f + 9.0f, -22.5f);
    auto [west_u, west_v] = texel(345.0f - 9.0f, -22.5f);
    EXPECT_LT(north_u * south_u, 0.0f) << north_u << " " << south_u;
    EXPECT_LT(east_v * west_v, 0.0f) << east_v << " " << west_v;
    EXPECT_GT(std::fabs(north_u), 0.1f);
    EXPECT_GT(std::fabs(east_v), 0.1f);
}

TEST(BlackTexture, MeansNoFlowAndAnUnlitGlyph)
{
    Picture black = load(production_content::black_texture);
    ASSERT_FALSE(black.rgba.empty());
    for (size_t i = 0; i < black.rgba.size(); i += 4) {
        EXPECT_EQ(black.rgba[i + 2], 0) << "flow strength / lit mask must be 0";
        EXPECT_EQ(black.rgba[i], 0);
        EXPECT_EQ(black.rgba[i + 1], 0);
    }
}

class TitleLetter : public testing::TestWithParam<char> {};

TEST_P(TitleLetter, IsAPaleOutlinedCentredGlyphWithTransparentBorders)
{
    Picture glyph = load(std::string(1, GetParam()));
    ASSERT_FALSE(glyph.rgba.empty());
    const int size = glyph.width;
    const int border = size / 16;
    auto pale = [](const uint8_t* p) { return p[3] == 255 && std::min({p[0], p[1], p[2]}) >= 180; };
    int pale_centre = 0, centre_pixels = 0;
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = glyph.at(x, y);
            bool in_border = x < border || y < border || x >= size - border || y >= size - border;
            if (in_border) {
                ASSERT_EQ(p[3], 0) << "border pixel " << x << "," << y;
            }
            if (p[3] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            if (x >= size / 4 && x < 3 * size / 4 && y >= size / 4 && y < 3 * size / 4) {
                ++centre_pixels;
                if (pale(p))
                    ++pale_centre;
            }
            // A dark outline keeps the pale strokes away from the
            // transparent surround.
            if (pale(p) && !in_border) {
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        ASSERT_GT(glyph.at(x + dx, y + dy)[3], 0)
                            << "pale stroke at " << x << "," << y << " touches transparency";
            }
        }
    }
    EXPECT_GT(pale_centre, centre_pixels / 8) << "the middle of the square holds solid pale strokes";
    // Centred: the glyph's box is balanced within a couple of pixels, and
    // narrow enough that neighbouring letters do not touch on screen.
    EXPECT_NEAR(left + right, size - 1, 3);
    EXPECT_NEAR(top + bottom, size - 1, 3);
    EXPECT_LT(right - left, size * 4 / 5);
}

INSTANTIATE_TEST_SUITE_P(ZarMun, TitleLetter, testing::ValuesIn(title_letters()),
                         [](const auto& info) { return std::string(1, info.param); });

TEST(FramePicture, IsBrightAtTheEdgesAndBlackInTheCentre)
{
    Picture frame = load(production_content::frame_texture);
    ASSERT_FALSE(frame.rgba.empty());
    auto luminance = [&](int x, int y) {
        const uint8_t* p = frame.at(x, y);
        return 0.2126f * srgb_decode(p[0]) + 0.7152f * srgb_decode(p[1]) + 0.0722f * srgb_decode(p[2]);
    };
    // The post-process shows the frame where its linear luminance is above
    // 0.08 and the scene, untouched, where it is black.
    const int w = frame.width, h = frame.height;
    for (int i = 0; i < 64; ++i) {
        int x = i * (w - 1) / 63, y = i * (h - 1) / 63;
        EXPECT_GT(luminance(x, 2), 0.08f) << "top edge at x " << x;
        EXPECT_GT(luminance(x, h - 3), 0.08f) << "bottom edge at x " << x;
        EXPECT_GT(luminance(2, y), 0.08f) << "left edge at y " << y;
        EXPECT_GT(luminance(w - 3, y), 0.08f) << "right edge at y " << y;
    }
    for (int y = h / 8; y < h - h / 8; y += 7)
        for (int x = w / 8; x < w - w / 8; x += 7)
            ASSERT_LT(luminance(x, y), 0.002f) << x << "," << y;
}

} // namespace
