/*
 * Fills a folder with a small but complete production: built shaders, plainly painted textures, a
 * sphere for the planet, generated music and the requested tracks. File names and relative paths
 * come from production_content, so the fixture follows the content list. Fatal assertions in the
 * helpers leave only the helper, so the later steps still run and callers have to check for
 * failure at the end.
 */
#include "tests/support/fixture_production.h"

#include "production/production_content.h"
#include "sync/track_store.h"
#include "sync/track_writer.h"
#include "tests/support/content_files.h"
#include "tests/support/music_fixture.h"
#include "tools/mesh-baker/uv_sphere.h"

#include <gtest/gtest.h>

#include <string_view>

namespace fs = std::filesystem;

namespace {

// The default is opaque black, and a colour given without alpha is opaque too; transparency has to
// be asked for.
struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

// A picture of one colour, or with `band` rows at the top in another.
std::vector<unsigned char> painted_pixels(int width, int height, Rgba fill, Rgba band = {}, int bandRows = 0)
{
    std::vector<unsigned char> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // With bandRows at 0 no row qualifies, so the picture is all fill.
        const Rgba colour = y < bandRows ? band : fill;
        for (int x = 0; x < width; ++x) {
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, colour.a});
        }
    }
    return pixels;
}

void write_rgba(const fs::path& path, int width, int height, const std::vector<unsigned char>& pixels)
{
    // The quality matters only for a path ending in ".jpg".
    write_picture(path, width, height, 4, pixels, 100);
}

// A painting that names no band gets zero band rows, and so a single colour.
struct Painting {
    int width = 0;
    int height = 0;
    Rgba fill;
    Rgba band;
    int bandRows = 0;
};

// How the fixture paints the texture named `name`: the pictures each in their
// own way, every other (a title letter) in the letter colour.
Painting painting_of(std::string_view name)
{
    const Rgba planet{FixtureColours::planet[0], FixtureColours::planet[1], FixtureColours::planet[2]};
    const Rgba letter{FixtureColours::letter[0], FixtureColours::letter[1], FixtureColours::letter[2]};
    // Still flow (0.5 after the sRGB decode), full strength: a lit surface.
    const Rgba flow{188, 188, 255, 255};
    const Rgba transparent{0, 0, 0, 0};
    const Rgba white{255, 255, 255};

    if (name == production_content::jupiter_color_texture) {
        return {64, 32, planet};
    }
    if (name == production_content::jupiter_flowmap_texture) {
        return {64, 32, flow};
    }
    if (name == production_content::frame_texture) {
        // The band is cut down to whole rows; the cast is spelled out because braces do not allow
        // a narrowing conversion.
        return {160, 90, Rgba{}, white, static_cast<int>(90 * fixture_frame_band)};
    }
    if (name == production_content::black_texture) {
        return {4, 4, transparent};
    }
    // A texture newly added to the content list lands here until it is given a branch of its own.
    return {16, 16, letter};
}

// Every texture of the content list, where the program reads it.
void write_textures(const fs::path& folder)
{
    for (const production_content::TextureFile& texture : production_content::textures) {
        fs::create_directories((folder / texture.path).parent_path());
        const Painting painting = painting_of(texture.name);
        write_rgba(folder / texture.path, painting.width, painting.height,
                   painted_pixels(painting.width, painting.height, painting.fill, painting.band, painting.bandRows));
    }
}

void write_planet(const fs::path& folder)
{
    BakedMesh sphere;
    std::string error;
    // When the sphere cannot be made this returns at once, and no mesh file is written.
    ASSERT_TRUE(make_uv_sphere(fixture_planet_radius, 32, 16, sphere, &error)) << error;
    write_planet_mesh(folder, sphere, "fixture sphere");
}

// A 440 Hz tone at a third of full scale, or silence.
void write_music(const fs::path& folder, const FixtureOptions& options)
{
    fs::create_directories((folder / production_content::music_file).parent_path());
    // Silence is a tone of amplitude 0, so the music has the requested length either way.
    write_tone_mp3(folder / production_content::music_file, {.sample_rate = 44100,
                                                             .channels = 2,
                                                             .seconds = options.musicSeconds,
                                                             .frequency = 440.0,
                                                             .amplitude = options.musicTone ? 11000.0 : 0.0,
                                                             .both_channels = true});
}

void copy_shaders(const fs::path& folder)
{
    fs::create_directories(folder / "shaders");
    for (const char* file : production_content::shader_files) {
        // The source is found by file name alone, while the target keeps its listed path.
        // copy_file throws when the target exists, so a folder can be filled only once.
        fs::copy_file(fs::path(ZARMUN_BUILT_SHADERS) / fs::path(file).filename(), folder / file);
    }
}

} // namespace

// Returns the text only: write_production_files does not write it, so a test that needs a config
// file has to save it itself.
std::string config_text(const FixtureOptions& options)
{
    return "[window]\nwidth = " + std::to_string(options.width) + "\nheight = " + std::to_string(options.height) +
           "\nfullscreen = false\n\n[lights]\nurl = \"" + options.lightsUrl +
           "\"\nport = " + std::to_string(options.lightsPort) + "\n";
}

void write_black_png(const fs::path& path, int width, int height)
{
    write_rgba(path, width, height, painted_pixels(width, height, Rgba{}));
}

void write_production_files(const fs::path& folder, const FixtureOptions& options)
{
    copy_shaders(folder);
    write_textures(folder);
    write_planet(folder);
    write_music(folder, options);
    // Each track gets a file of its own, and with no tracks in the options none is written. The
    // first failure ends the loop and names its track.
    for (const FixtureTrack& track : options.tracks) {
        const fs::path file = folder / track_file_path(production_content::track_base_name, track.name);
        ASSERT_TRUE(write_track_file(file.string(), track.keys)) << track.name;
    }
}
