// Memory running out while the music starts: one line, a silent clock, and
// nothing escaping. The address space is limited to what the process holds
// already, so whatever the music asks for next fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "app/music_player.h"
#include "tests/app/music_fixture.h"
#include "tests/support/temp_directory.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

rlim_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// Runs in the death test's child, whose standard output goes to its
// standard error, where the death test reads it.
[[noreturn]] void start_music_with_no_memory_left(const std::string& path) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    rlimit limit{};
    limit.rlim_cur = address_space_in_use();
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
    start_music(path, "dummy");
    std::_Exit(music_position() >= 0.0 ? 0 : 1);
}

TEST(MusicWithoutMemory, SaysSoInOneLineAndRunsSilently) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than a limit leaves";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDirectory scratch("app-test");
    const std::string path = scratch.file("music.mp3").string();
    write_tone_mp3(path, 44100, 2, 2.0, 440.0);
    EXPECT_EXIT(start_music_with_no_memory_left(path), testing::ExitedWithCode(0),
                "music: cannot play \"[^\n]*\": [^\n]*; running silently on a steady clock\n$");
}

}  // namespace
