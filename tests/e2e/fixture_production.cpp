/*
 * Builds a small production folder from generated content, so no real assets are needed: pictures,
 * a planet mesh, an MP3 and track files are made here, and the shaders are copied from the build.
 * write_production_files creates the asset folder first and then calls one helper for each kind of
 * content. Failures are gtest fatal assertions, which return only from the function they stand in,
 * so a caller has to look at HasFatalFailure() before relying on the folder. The configuration is
 * only returned as text, for the caller to write.
 */
#include "tests/e2e/fixture_production.h"

#include "assets/formats/mesh_asset_writer.h"
#include "sync/track_writer.h"
#include "tools/mesh-baker/uv_sphere.h"
#include "tools/mp3-encoder/mp3_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>


namespace fs = std::filesystem;

namespace {

// Opaque black by default, so Rgba{} can serve as a visible fill; see-through pixels need an
// explicit alpha of 0.
struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

// A picture of one colour, or with `band` rows at the top in another.
std::vector<unsigned char> painted_pixels(int width, int height, Rgba fill, Rgba band = {}, int bandRows = 0)
{
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // With bandRows at 0 no row is below it, so the band colour is never used.
        const Rgba colour = y < bandRows ? band : fill;
        for (int x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
        }
    }
    return pixels;
}

void write_png(const fs::path& path, int width, int height, const std::vector<unsigned char>& pixels)
{
    // The last argument is the row stride in bytes: rows are packed without padding, four bytes a
    // pixel. stb returns 0 on failure.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4), 0) << path;
}

void write_jpg(const fs::path& path, int width, int height, const std::vector<unsigned char>& pixels)
{
    // Quality 100 keeps the colours close to the ones asked for; JPEG has no alpha, so the fourth
    // byte is dropped.
    ASSERT_NE(stbi_write_jpg(path.c_str(), width, height, 4, pixels.data(), 100), 0) << path;
}

void write_textures(const fs::path& assets)
{
    const Rgba planet{FixtureColours::planet[0], FixtureColours::planet[1], FixtureColours::planet[2]};
    const Rgba letter{FixtureColours::letter[0], FixtureColours::letter[1], FixtureColours::letter[2]};
    // Still flow (0.5 after the sRGB decode), full strength: a lit surface.
    const Rgba flow{188, 188, 255, 255};
    const Rgba transparent{0, 0, 0, 0};
    const Rgba white{255, 255, 255};

    write_jpg(assets / "jupiter_color_corrected.jpg", 64, 32, painted_pixels(64, 32, planet));
    write_png(assets / "jupiter_flowmap.png", 64, 32, painted_pixels(64, 32, flow));
    // The cast rounds down, so the white band covers whole rows only.
    const int frameRows = static_cast<int>(90 * fixture_frame_band);
    write_jpg(assets / "frame.jpg", 160, 90, painted_pixels(160, 90, Rgba{}, white, frameRows));
    write_png(assets / "black.png", 4, 4, painted_pixels(4, 4, transparent));
    for (const char* name : {"Z", "A", "R", "M", "U", "N"}) {
        write_png(assets / (std::string(name) + ".png"), 16, 16, painted_pixels(16, 16, letter));
    }
}

void write_planet(const fs::path& assets)
{
    BakedMesh sphere;
    std::string error;
    ASSERT_TRUE(make_uv_sphere(fixture_planet_radius, 32, 16, sphere, &error)) << error;
    fs::create_directories(assets / "jupiter_GLTF");
    ASSERT_TRUE(write_mesh_asset((assets / "jupiter_GLTF" / "MESH_0_jupiter_color_corrected.mesh").string(),
                                 sphere.vertices, sphere.indices, "fixture sphere", &error))
        << error;
}

// A 440 Hz tone at a third of full scale, or silence.
std::vector<int16_t> music_samples(double seconds, bool tone)
{
    constexpr int rate = 44100;
    // Frames, not samples: 2 s gives 88200 frames and, with left and right interleaved, 176400
    // values.
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(frames * 2, 0);
    // Without a tone the loop never runs and the zeros from the constructor remain as silence.
    for (size_t i = 0; tone && i < frames; ++i) {
        const double phase = 2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate;
        samples[i * 2] = samples[i * 2 + 1] = static_cast<int16_t>(std::lround(11000.0 * std::sin(phase)));
    }
    return samples;
}

void write_music(const fs::path& assets, const FixtureOptions& options)
{
    std::string error;
    // The rate given here must equal the one in music_samples, or the pitch and length of the
    // music change.
    ASSERT_TRUE(encode_mp3((assets / "space_noise.mp3").string(),
                           music_samples(options.musicSeconds, options.musicTone), 44100, 2, &error))
        << error;
}

void copy_shaders(const fs::path& folder)
{
    fs::create_directories(folder / "shaders");
    for (const char* name : {"flowmap.vert.spv", "flowmap.frag.spv", "textured.vert.spv", "textured.frag.spv",
                             "stars.vert.spv", "stars.frag.spv"}) {
        // copy_file without options throws if the target already exists, so the folder must not
        // hold these shaders yet.
        fs::copy_file(fs::path(ZARMUN_BUILT_SHADERS) / name, folder / "shaders" / name);
    }
}

} // namespace

std::string config_text(const FixtureOptions& options)
{
    // The address goes between the quotes unescaped, so it must hold no quote or backslash.
    return "[window]\nwidth = " + std::to_string(options.width) + "\nheight = " + std::to_string(options.height) +
           "\nfullscreen = false\n\n[lights]\nurl = \"" + options.lightsUrl +
           "\"\nport = " + std::to_string(options.lightsPort) + "\n";
}

void write_black_png(const fs::path& path, int width, int height)
{
    write_png(path, width, height, painted_pixels(width, height, Rgba{}));
}

void write_production_files(const fs::path& folder, const FixtureOptions& options)
{
    const fs::path assets = folder / "assets_export";
    // Creates the production folder as well when it is missing; the writers below rely on the
    // asset folder being there.
    fs::create_directories(assets);
    copy_shaders(folder);
    write_textures(assets);
    write_planet(assets);
    write_music(assets, options);
    for (const FixtureTrack& track : options.tracks) {
        // A track named "abc" becomes sync_abc.track beside the asset folder, not in it; the first
        // failure ends the loop.
        ASSERT_TRUE(write_track_file((folder / (std::string("sync_") + track.name + ".track")).string(), track.keys))
            << track.name;
    }
}
