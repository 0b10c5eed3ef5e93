/*
 * Reads the shaders, pictures, mesh, tracks and music through the loaders and adds a passed or
 * failed line for each file. The file names come from the production's own lists, so a file added
 * to the shader, picture or track list is checked without a change here. The functions share
 * nothing but the list of lines they append to, and a bad file does not stop the ones after it.
 */
#include "app/check/production_file_checks.h"

#include "app/music/music_decoder.h"
#include "app/settings/production_files.h"
#include "assets/formats/mesh_asset.h"
#include "engine/shader_stage.h"
#include "engine/spirv_entry_points.h"
#include "engine/vkutil/picture_decoding.h"
#include "sync/track_file_reader.h"
#include "sync/track_names.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Any stage other than vertex is worded as "fragment".
std::string stage_name(VkShaderStageFlagBits stage)
{
    return stage == VK_SHADER_STAGE_VERTEX_BIT ? "vertex" : "fragment";
}

// One decimal, rounded: 61.26 gives "61.3 s".
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

void check_shaders(CheckLines* lines)
{
    for (const char* path : production_content::shader_files) {
        const std::string subject = std::string("shader ") + path;
        // The stage is taken from the path alone, and the words are then searched for a "main" of
        // that stage. A vertex shader saved under a fragment shader's name therefore fails.
        const VkShaderStageFlagBits stage = shader_stage_for_path(path);
        std::vector<uint32_t> words;
        // The file must be read whole before its words are examined; a partly read one is reported
        // like a missing one.
        if (read_shader_words(path, &words) != ShaderFileRead::whole) {
            lines->push_back(failed(subject, "missing or unreadable"));
        } else if (!declares_main_entry_point(words, stage)) {
            lines->push_back(failed(subject, "not SPIR-V with a " + stage_name(stage) + " entry point \"main\""));
        } else {
            lines->push_back(passed(subject, stage_name(stage) + " stage, " + std::to_string(words.size()) + " words"));
        }
    }
}

void check_pictures(uint32_t largestSide, CheckLines* lines)
{
    for (const production_content::TextureFile& texture : production_content::textures) {
        const std::string subject = std::string("picture ") + texture.path;
        const vkutil::DecodedPicture picture = vkutil::decode_picture(texture.path, largestSide);
        // Worded before it is known whether the header was read, but used only in the branches
        // where it was.
        const std::string size = std::to_string(picture.width) + " x " + std::to_string(picture.height) + " pixels";
        // The order of these tests matters. Without a header there is no size to report, and a
        // picture deferred for its size must be caught before the pixel test, which would call its
        // data damaged.
        if (!picture.headerRead) {
            lines->push_back(failed(subject, "missing, unreadable or not a JPEG or PNG picture"));
        } else if (picture.deferred) {
            lines->push_back(failed(subject, size + ", larger than the device's largest image (" +
                                                 std::to_string(largestSide) + ")"));
        } else if (!picture.pixels) {
            lines->push_back(failed(subject, size + " in its header, but its data is damaged"));
        } else {
            lines->push_back(passed(subject, size));
        }
    }
}

void check_planet_mesh(CheckLines* lines)
{
    const std::string subject = std::string("mesh ") + production_content::planet_mesh_file;
    Mesh mesh;
    std::string error;
    // The loader's own reason becomes the text of the failed line.
    if (!load_mesh_asset(production_content::planet_mesh_file, mesh, &error)) {
        lines->push_back(failed(subject, error));
        return;
    }
    lines->push_back(passed(subject, std::to_string(mesh.vertices.size()) + " vertices, " +
                                         std::to_string(mesh.indices.size()) + " indices"));
}

void check_tracks(CheckLines* lines)
{
    const TrackFileIo io = default_track_file_io();
    for (const char* name : track_names::production_tracks) {
        const std::string path = track_file_path(production_content::track_base_name, name);
        const std::string subject = "track " + path;
        const TrackFileRead read = read_track_file(io, path.c_str());
        // Whole files report their key count. A missing file gets a plain word, and
        // track_file_problem words the remaining verdicts.
        if (read.verdict == TrackFileVerdict::whole) {
            lines->push_back(passed(subject, std::to_string(read.key_count) + " keys"));
        } else if (read.verdict == TrackFileVerdict::missing) {
            lines->push_back(failed(subject, "missing"));
        } else {
            lines->push_back(failed(subject, track_file_problem(read)));
        }
    }
}

void check_music(CheckLines* lines)
{
    const std::string subject = std::string("music ") + music_file;
    std::vector<int16_t> samples;
    std::string error;
    // The whole piece is decoded into memory, so damage far into the file can show up, not just a
    // bad start.
    if (!decode_music(music_file, &samples, &error)) {
        lines->push_back(failed(subject, error));
        return;
    }
    // The sample count covers all channels together, so it is divided by the channels before the
    // rate. With 2 channels at 48000 Hz, 5760000 samples are 2880000 per channel, or 60.0 s.
    const double seconds = static_cast<double>(samples.size() / music_output_channels) / music_output_rate;
    const std::string length = seconds_text(seconds);
    // The exact length is compared, not the rounded text: 59.96 s falls short of a 60 s production
    // though it prints as "60.0 s". Longer music passes.
    if (seconds < production_end_seconds) {
        lines->push_back(
            failed(subject, length + ", shorter than the production's " + seconds_text(production_end_seconds)));
        return;
    }
    lines->push_back(passed(subject, length));
}
