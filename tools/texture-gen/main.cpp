// texture-gen OUTPUT_DIR [--small] [--font FILE]
// Writes the production's ten textures into OUTPUT_DIR. --small paints every
// picture at a reduced size (quick runs in tests); the bytes written depend
// only on the size and the font, never on time or randomness from outside.
#include "production/production_content.h"
#include "tools/texture-gen/textures.h"
#include "tools/tool-support/input_file.h"
#include "tools/tool-support/tool_main.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Options {
    std::string output_dir;
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    bool small = false;
};

// The order of the fields matters, as the reduced sizes are assigned by position.
struct Sizes {
    int planet_width = 2048;
    int planet_height = 1024;
    int frame_width = 1700;
    int frame_height = 900;
    int glyph = 256;
};

// Takes options and the folder in any order. A second folder, an unknown option or a final --font
// with no file is an error, while a repeated --font simply replaces the earlier one.
bool parse_options(int argc, char** argv, Options* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--small") {
            options->small = true;
        } else if (arg == "--font" && i + 1 < argc) {
            options->font = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options->output_dir.empty()) {
            options->output_dir = arg;
        } else {
            *error = "unexpected argument '" + arg + "'";
            return false;
        }
    }
    if (options->output_dir.empty()) {
        *error = "no output folder given";
        return false;
    }
    return true;
}

// Far larger than any font the title could want.
constexpr size_t largest_font = 64 << 20;

// Refuses files above the 64 MiB limit through `read_input_file`, which supplies the reason on
// failure.
bool read_font(const std::string& path, std::string* font, std::string* reason)
{
    std::vector<unsigned char> bytes;
    if (!read_input_file(path, largest_font, bytes, *reason))
        return false;
    // Copying by range keeps zero bytes, which binary font data contains.
    font->assign(bytes.begin(), bytes.end());
    return true;
}

// Stops at the first failure with `error` filled in. Pictures written before that point stay in
// the folder.
bool write_all(const Options& options, const std::string& font, std::string* error)
{
    Sizes sizes;
    // Planet and frame keep their proportions: 256 by 128 is an eighth of full size, 170 by 90 a
    // tenth. Glyphs shrink to a quarter.
    if (options.small)
        sizes = {256, 128, 170, 90, 64};
    // Glyphs first: a font that cannot give them stops the run before any
    // file is written.
    std::string letters;
    // Spaces need no picture. A letter that occurs twice is kept twice, which only paints and
    // writes the same file again.
    for (const char letter : std::string_view(production_content::title))
        if (letter != ' ')
            letters += letter;
    std::vector<Image> glyphs;
    for (char letter : letters) {
        glyphs.push_back(paint_glyph(font, letter, sizes.glyph));
        // An empty image is how `paint_glyph` reports a font it cannot use or a letter it cannot
        // draw.
        if (glyphs.back().width == 0) {
            *error = "font " + options.font + " is not a usable TrueType font (cannot draw '" + std::string(1, letter) +
                     "')";
            return false;
        }
    }
    const std::string dir = options.output_dir + "/";
    if (!write_jpg(paint_planet_colour(sizes.planet_width, sizes.planet_height), dir + "jupiter_color_corrected.jpg",
                   error))
        return false;
    if (!write_png(paint_planet_flow(sizes.planet_width, sizes.planet_height), dir + "jupiter_flowmap.png", error))
        return false;
    if (!write_jpg(paint_frame(sizes.frame_width, sizes.frame_height), dir + "frame.jpg", error))
        return false;
    if (!write_png(paint_black(), dir + "black.png", error))
        return false;
    // `glyphs` and `letters` were filled in step, so one index serves both. Each file is named
    // after its letter, with its case kept.
    for (size_t i = 0; i < letters.size(); ++i)
        if (!write_png(glyphs[i], dir + letters[i] + ".png", error))
            return false;
    return true;
}

// Returns 2 for a bad command line and 1 when the font cannot be read or a picture cannot be made
// or saved. The font is read before any painting, so a wrong path fails quickly.
int run(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "texture-gen: %s\nusage: texture-gen OUTPUT_DIR [--small] [--font FILE]\n", error.c_str());
        return 2;
    }
    std::string font;
    std::string reason;
    if (!read_font(options.font, &font, &reason)) {
        std::fprintf(stderr, "texture-gen: cannot read font file %s: %s\n", options.font.c_str(), reason.c_str());
        return 1;
    }
    if (!write_all(options, font, &error)) {
        std::fprintf(stderr, "texture-gen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("texture-gen", run, argc, argv);
}
