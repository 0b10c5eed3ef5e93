// libFuzzer target: arbitrary bytes as config.toml, through the program's own
// reader (its UTF-8 check, the TOML parser and the key checks). The reader
// takes a path, so each input is first written to one file of this process.
#include "app/config.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void remove_input();

// One file per process, so parallel fuzzing jobs do not share it; removed
// when the run ends.
const std::string& input_path()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zarmun-config-fuzz-" + std::to_string(getpid()) + ".toml"))
            .string();
    static const bool removed_at_exit = std::atexit(remove_input) == 0;
    (void)removed_at_exit;
    return path;
}

void remove_input() { std::remove(input_path().c_str()); }

void write_input(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(input_path().c_str(), "wb");
    require(file != nullptr, "the fuzz input can be written to a temporary file");
    require(std::fwrite(data, 1, size, file) == size && std::fclose(file) == 0, "the fuzz input is written whole");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    write_input(data, size);
    try {
        const Config config = read_config(input_path());
        require(config.width > 0 && config.height > 0, "an accepted window is at least one pixel each way");
    } catch (const ConfigError& error) {
        require(std::string(error.what()).starts_with(input_path()), "a refusal names the file first");
    }
    // Anything else thrown escapes, and libFuzzer reports it.
    return 0;
}
