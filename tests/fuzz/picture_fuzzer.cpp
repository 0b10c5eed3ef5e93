// libFuzzer target: arbitrary bytes as a picture file (the venue may swap the
// frame picture), through the engine's decode step: stb_image's header read,
// the size check, then the decode to RGBA.
#include "engine/vkutil/picture_decoding.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile input("-picture");
    // Small enough for quick decodes; the check is the same at any size.
    constexpr uint32_t largest_side = 1024;
    input.write(data, size);
    const vkutil::DecodedPicture picture = vkutil::decode_picture(input.path().c_str(), largest_side);
    if (!picture.headerRead) {
        require(!picture.pixels, "nothing is decoded without a header");
        return 0;
    }
    require(picture.width > 0 && picture.height > 0, "a read header has a size");
    if (picture.deferred) {
        require(!picture.pixels, "a deferred picture is not decoded");
        require(picture.width > int64_t{largest_side} || picture.height > int64_t{largest_side},
                "only a picture past the largest side is deferred");
        return 0;
    }
    if (picture.pixels) {
        // Every byte of the decoded size is there (AddressSanitizer sees a short buffer).
        const size_t bytes = size_t(picture.width) * size_t(picture.height) * 4;
        unsigned sum = 0;
        for (size_t i = 0; i < bytes; i += 61) {
            sum += picture.pixels.get()[i];
        }
        sum += picture.pixels.get()[bytes - 1];
        require(sum != ~0u, "the pixels are read");
    }
    return 0;
}
