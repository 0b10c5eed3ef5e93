// Memory running out for the music: one line, and nothing escaping. The
// address space is limited to what the process holds already, so whatever
// the music asks for next fails.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "app/music/music_player.h"
#include "app/music/streamed_music.h"
#include "tests/support/music_fixture.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/temp_directory.h"

namespace {

rlim_t address_space_in_use()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In a death test's child, before anything of the music: its standard
// output goes to its standard error, where the death test reads it; and all
// threads share one heap, grown by new address space only (another
// thread's heap would be reserved in advance).
void prepare_child()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    mallopt(M_ARENA_MAX, 1);
}

void leave_no_memory()
{
    rlimit limit{};
    limit.rlim_cur = address_space_in_use();
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_AS, &limit);
}

[[noreturn]] void start_music_with_no_memory_left(const std::string& path)
{
    prepare_child();
    leave_no_memory();
    start_music(path, "dummy");
    std::_Exit(music_position() >= 0.0 ? 0 : 1);
}

// The worker, far from done, finds no memory for its next block.
[[noreturn]] void decode_on_with_no_memory_left(const std::string& path)
{
    prepare_child();
    StreamedMusic music;
    std::string error;
    if (!music.start(path, music_output_rate / 10, &error))
        std::_Exit(2);
    leave_no_memory();
    music.wait_until_complete();
    int16_t frame[music_output_channels];
    std::_Exit(music.copy_frames(0, frame, 1).complete ? 0 : 3);
}

// A tone of that length to run out of memory on, when the build can limit
// its address space; empty when it cannot.
std::string music_to_run_out_on(const TempDirectory& scratch, double seconds)
{
#ifdef UNDER_ADDRESS_SANITIZER
    (void)scratch;
    (void)seconds;
    return {};
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = scratch.file("music.mp3").string();
    write_tone_mp3(path, 44100, 2, seconds, 440.0);
    return path;
#endif
}

constexpr const char* no_address_space_limit =
    "AddressSanitizer's shadow memory needs more address space than a limit leaves";

TEST(MusicWithoutMemory, SaysSoInOneLineAndRunsSilently)
{
    TempDirectory scratch("app-test");
    const std::string path = music_to_run_out_on(scratch, 2.0);
    if (path.empty())
        GTEST_SKIP() << no_address_space_limit;
    EXPECT_EXIT(start_music_with_no_memory_left(path), testing::ExitedWithCode(0),
                "music: cannot play \"[^\n]*\": [^\n]*; running silently on a steady clock\n$");
}

TEST(MusicWithoutMemory, EndsWhereTheWorkerFindsNoneWithOneLine)
{
    TempDirectory scratch("app-test");
    const std::string path = music_to_run_out_on(scratch, 60.0);
    if (path.empty())
        GTEST_SKIP() << no_address_space_limit;
    EXPECT_EXIT(decode_on_with_no_memory_left(path), testing::ExitedWithCode(0),
                "music: \"[^\n]*\" cannot be held in memory after [0-9.]+ s \\(out of memory\\); silence after "
                "that\n$");
}

} // namespace
