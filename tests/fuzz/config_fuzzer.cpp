// libFuzzer target: arbitrary bytes as config.toml, through the program's own
// reader (its UTF-8 check, the TOML parser, the key checks and the DMX
// patch's). The reader
// takes a path, so each input is first written to a file.
#include "app/settings/config.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const FuzzInputFile input("-config.toml");
    input.write(data, size);
    try {
        const Config config = read_config(input.path());
        require(config.width > 0 && config.height > 0, "an accepted window is at least one pixel each way");
        require(!config.dmx || !dmx_patch_problem(*config.dmx), "an accepted DMX patch has no problem");
    } catch (const ConfigError& error) {
        // The file named first is this one, or a DMX patch file it names.
        const std::string message = error.what();
        require(message.starts_with(input.path()) ||
                    (message.starts_with("/") && message.find(": ") != std::string::npos),
                "a refusal names the file first");
    }
    // Anything else thrown escapes, and libFuzzer reports it.
    return 0;
}
