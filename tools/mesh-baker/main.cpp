// mesh-baker: turns geometry into the production's mesh asset files.
//   mesh-baker gltf <in.gltf|in.glb> <out.mesh>
//   mesh-baker sphere <radius> <segments> <rings> <out.mesh>
#include "assets/formats/mesh_asset_writer.h"
#include "tools/mesh-baker/gltf_import.h"
#include "tools/mesh-baker/uv_sphere.h"
#include "tools/tool-support/tool_main.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

const char* const usage = "usage: mesh-baker gltf <in.gltf|in.glb> <out.mesh>\n"
                          "       mesh-baker sphere <radius> <segments> <rings> <out.mesh>\n";

// Succeeds only when the whole text is one number that fits T. from_chars stops without an error
// at the first character it cannot use, so "12abc" yields 12 and is turned down only because stop
// is short of end.
template <typename T>
bool parse_number(const char* text, T& value)
{
    const char* end = text + std::char_traits<char>::length(text);
    const auto [stop, status] = std::from_chars(text, end, value);
    return status == std::errc() && stop == end;
}

// Returns 1 so that callers can report and leave in one statement; run keeps 2 for a command line
// that matches neither form.
int fail(const std::string& message)
{
    std::fprintf(stderr, "mesh-baker: %s\n", message.c_str());
    return 1;
}

int bake(const BakedMesh& mesh, const std::string& original_file, const std::string& out_path)
{
    std::string error;
    if (!write_mesh_asset(out_path, mesh.vertices, mesh.indices, original_file, &error)) {
        return fail(out_path + ": " + error);
    }
    return 0;
}

// argc counts the program name too, so gltf with its two paths makes 4 and sphere with its four
// values makes 6. A known command with the wrong number of arguments falls through to the usage
// text.
int run(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    std::string error;
    BakedMesh mesh;
    if (command == "gltf" && argc == 4) {
        if (!import_gltf(argv[2], mesh, &error)) {
            return fail(error);
        }
        return bake(mesh, argv[2], argv[3]);
    }
    if (command == "sphere" && argc == 6) {
        float radius = 0.0f;
        int segments = 0;
        int rings = 0;
        if (!parse_number(argv[2], radius) || !parse_number(argv[3], segments) || !parse_number(argv[4], rings)) {
            return fail("sphere takes a number and two whole numbers: <radius> <segments> <rings>");
        }
        if (!make_uv_sphere(radius, segments, rings, mesh, &error)) {
            return fail(error);
        }
        // The origin text is joined from the arguments as typed, not from the parsed values, so a
        // radius given as 1.50 is recorded as 1.50.
        return bake(mesh, "sphere " + std::string(argv[2]) + " " + argv[3] + " " + argv[4], argv[5]);
    }
    std::fputs(usage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("mesh-baker", run, argc, argv);
}
