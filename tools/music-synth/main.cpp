// music-synth OUTPUT.mp3 [--seconds N]
// Renders the production's ambient piece (or its first N seconds) and writes
// it as an MP3. The same arguments always give the same samples.
#include "tools/music-synth/arrangement.h"
#include "tools/music-synth/dsp.h"
#include "tools/music-synth/render.h"
#include "tools/mp3-encoder/mp3_encoder.h"
#include "tools/tool-support/tool_main.h"

#include <charconv>
#include <cstdio>
#include <string>

namespace {

// Accepts a number only if it fills the whole argument: "5s" stops at the "s" and is refused. The
// range test also turns away "nan" and "inf", which the conversion itself can read. `*seconds` may
// already be changed when this returns false.
bool parse_seconds(const std::string& text, double* seconds)
{
    const char* end = text.data() + text.size();
    auto [rest, failure] = std::from_chars(text.data(), end, *seconds);
    return failure == std::errc() && rest == end && *seconds > 0.0 && *seconds <= kPieceSeconds;
}

// Returns 2 for a bad command line and 1 when the MP3 cannot be produced.
int run(int argc, char** argv)
{
    std::string output;
    double seconds = kPieceSeconds;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A final --seconds with no value after it falls through to the unexpected-argument error.
        if (arg == "--seconds" && i + 1 < argc) {
            if (!parse_seconds(argv[++i], &seconds)) {
                std::fprintf(stderr, "music-synth: --seconds wants a number above 0 and at most %g\n", kPieceSeconds);
                return 2;
            }
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            std::fprintf(stderr, "music-synth: unexpected argument '%s'\nusage: music-synth OUTPUT.mp3 [--seconds N]\n",
                         arg.c_str());
            return 2;
        }
    }
    if (output.empty()) {
        std::fprintf(stderr, "music-synth: no output file given\nusage: music-synth OUTPUT.mp3 [--seconds N]\n");
        return 2;
    }
    std::string error;
    // The full render is held in memory before encoding starts. The 2 is the channel count and
    // must match the interleaved left and right samples.
    if (!encode_mp3(output, render_music(seconds), kSampleRate, 2, &error)) {
        std::fprintf(stderr, "music-synth: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_tool("music-synth", run, argc, argv);
}
