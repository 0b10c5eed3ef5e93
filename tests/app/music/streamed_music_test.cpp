#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/music/streamed_music.h"
#include "tests/support/music_fixture.h"
#include "tests/support/temp_directory.h"

namespace {

constexpr uint64_t small_lead = music_output_rate / 10;
// Frames an encoder adds before and after the music when no tag says how
// many to drop: its delay and the padding of the last frame, two MP3 frames
// at most.
constexpr uint64_t untrimmed_frames = 2 * 1152;

std::vector<int16_t> whole_decode(const std::filesystem::path& path)
{
    std::vector<int16_t> samples;
    std::string error;
    EXPECT_TRUE(decode_music(path.string(), &samples, &error)) << error;
    return samples;
}

// Every frame decoded so far, copied out in pieces of an odd size so that
// copies straddle the blocks the samples are held in.
std::vector<int16_t> held_samples(const StreamedMusic& music)
{
    constexpr uint64_t piece_frames = 12345;
    std::vector<int16_t> samples;
    for (;;) {
        const size_t held = samples.size();
        samples.resize(held + piece_frames * music_output_channels);
        const MusicCopy copy = music.copy_frames(held / music_output_channels, samples.data() + held, piece_frames);
        samples.resize(held + copy.frames * music_output_channels);
        if (copy.frames < piece_frames)
            return samples;
    }
}

struct StreamCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
};

class StreamedDecode : public testing::TestWithParam<StreamCase> {
protected:
    TempDirectory scratch{"app-test"};
};

// Read while the worker writes: every frame published matches the whole
// decode, the count only grows, and at the end all of it is there.
TEST_P(StreamedDecode, PublishesOnlyFinishedFramesAndEndsWithTheWholeMusic)
{
    const StreamCase& source = GetParam();
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, source.rate, source.channels, source.seconds, 441.0);
    const std::vector<int16_t> expected = whole_decode(path);
    const uint64_t expected_frames = expected.size() / music_output_channels;

    testing::internal::CaptureStdout();
    StreamedMusic music;
    std::string error;
    ASSERT_TRUE(music.start(path.string(), small_lead, &error)) << error;
    std::vector<int16_t> piece(1000 * music_output_channels);
    EXPECT_EQ(music.copy_frames(0, piece.data(), 1000).frames, std::min<uint64_t>(1000, expected_frames));

    uint64_t checked = 0; // frames compared so far
    bool complete = false;
    while (!complete) {
        const MusicCopy copy = music.copy_frames(checked, piece.data(), 1000);
        complete = copy.complete && copy.frames < 1000;
        ASSERT_LE(checked + copy.frames, expected_frames);
        for (uint64_t i = 0; i < copy.frames * music_output_channels; ++i)
            ASSERT_EQ(piece[i], expected[checked * music_output_channels + i])
                << "frame " << checked + i / music_output_channels;
        checked += copy.frames;
    }
    music.wait_until_complete();
    EXPECT_EQ(checked, expected_frames);
    const MusicCopy past_the_end = music.copy_frames(expected_frames, piece.data(), 1000);
    EXPECT_EQ(past_the_end.frames, 0u);
    EXPECT_TRUE(past_the_end.complete);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, StreamedDecode,
                         testing::Values(StreamCase{"shorter_than_the_lead", 44100, 2, 0.05},
                                         StreamCase{"mono_22050Hz", 22050, 1, 12.0},
                                         StreamCase{"stereo_44100Hz", 44100, 2, 12.0},
                                         StreamCase{"stereo_48000Hz", 48000, 2, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<char> read_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Starts the music, lets the worker decode it to its end, and returns what
// was said on standard output meanwhile.
std::string decode_to_the_end(StreamedMusic& music, const std::filesystem::path& path)
{
    testing::internal::CaptureStdout();
    std::string error;
    const bool started = music.start(path.string(), small_lead, &error);
    music.wait_until_complete();
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started) << error;
    return output;
}

// What is done to a good file's second half.
enum class Damage { cut_off, overwritten_with_noise };

struct FaultCase {
    const char* name;
    Damage damage;
    const char* said;
};

class StreamedFault : public testing::TestWithParam<FaultCase> {
protected:
    TempDirectory scratch{"app-test"};
};

// A fault past the lead is found by the worker: one line says where, the
// music ends there in silence, and no sample past it is offered.
TEST_P(StreamedFault, SaysWhereInOneLineAndEndsTheMusicThere)
{
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 20.0, 441.0);
    std::vector<char> bytes = read_bytes(path);
    const size_t half = bytes.size() / 2;
    if (GetParam().damage == Damage::cut_off) {
        bytes.resize(half);
    } else {
        uint32_t noise = 12345;
        for (size_t i = half; i < bytes.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            bytes[i] = static_cast<char>(noise >> 24);
        }
    }
    write_bytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));

    StreamedMusic music;
    const std::string output = decode_to_the_end(music, path);

    EXPECT_EQ(output.find('\n'), output.size() - 1) << "not exactly one line: " << output;
    EXPECT_EQ(output.rfind("music: \"" + path.string() + "\" " + GetParam().said + " after ", 0), 0u) << output;
    EXPECT_NE(output.find("; silence after that"), std::string::npos) << output;
    int16_t frame[music_output_channels];
    EXPECT_TRUE(music.copy_frames(0, frame, 1).complete);
    const uint64_t held_frames = held_samples(music).size() / music_output_channels;
    EXPECT_GT(held_frames, 8u * music_output_rate) << "the good first half was not kept";
    EXPECT_LT(held_frames, 12u * music_output_rate);
}

INSTANTIATE_TEST_SUITE_P(Damages, StreamedFault,
                         testing::Values(FaultCase{"truncated", Damage::cut_off, "is cut short"},
                                         FaultCase{"noise", Damage::overwritten_with_noise, "is damaged"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A header claiming far more than the file holds (damaged or crafted) is
// only a claim: the music is what decodes, and the gap is said in one line.
class StreamedCraftedLength : public testing::TestWithParam<uint32_t> {
protected:
    TempDirectory scratch{"app-test"};
};

TEST_P(StreamedCraftedLength, PlaysWhatTheFileHoldsAndSaysItIsCutShort)
{
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 2.0, 441.0);
    const uint64_t true_frames = whole_decode(path).size() / music_output_channels;
    set_announced_mp3_frames(path, GetParam());

    StreamedMusic music;
    const std::string output = decode_to_the_end(music, path);

    EXPECT_EQ(output.find('\n'), output.size() - 1) << "not exactly one line: " << output;
    EXPECT_EQ(output.rfind("music: \"" + path.string() + "\" is cut short after 2.0 s (it announces ", 0), 0u)
        << output;
    // Without a true count the decoder cannot drop the encoder's padding.
    EXPECT_NEAR(static_cast<double>(held_samples(music).size() / music_output_channels),
                static_cast<double>(true_frames), untrimmed_frames);
}

INSTANTIATE_TEST_SUITE_P(Counts, StreamedCraftedLength, testing::Values(0x7fffffffu, 0x10000000u, 0xffffffu),
                         [](const auto& info) { return "frames_" + std::to_string(info.param); });

struct UnannouncedCase {
    const char* name;
    std::vector<SoundStretch> stretches;
};

void PrintTo(const UnannouncedCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamedUnannouncedLength : public testing::TestWithParam<UnannouncedCase> {
protected:
    TempDirectory scratch{"app-test"};
};

// A file with no length header leaves the decoder to guess one from its
// size: far too short when it starts loud and goes quiet, far too long the
// other way round. Neither guess is a claim: it plays to its end, and
// nothing is said.
TEST_P(StreamedUnannouncedLength, PlaysToItsEndWithoutALine)
{
    const auto path = scratch.file("music.mp3");
    const uint64_t encoded_frames = write_untagged_vbr_mp3(path, GetParam().stretches);

    StreamedMusic music;
    EXPECT_EQ(decode_to_the_end(music, path), "");
    const uint64_t held_frames = held_samples(music).size() / music_output_channels;
    EXPECT_GE(held_frames, encoded_frames);
    EXPECT_LE(held_frames, encoded_frames + untrimmed_frames);
}

INSTANTIATE_TEST_SUITE_P(Files, StreamedUnannouncedLength,
                         testing::Values(UnannouncedCase{"loud_then_long_silence", {{1.0, true}, {40.0, false}}},
                                         UnannouncedCase{"long_silence_then_loud", {{4.0, false}, {2.0, true}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Destroyed while its worker is mid-way: the worker is stopped and joined
// (a leak or a use after free shows under the sanitizers).
TEST(StreamedMusicLifetime, EndsWhileTheWorkerDecodes)
{
    TempDirectory scratch("app-test");
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, 60.0, 441.0);
    for (int run = 0; run < 3; ++run) {
        auto music = std::make_unique<StreamedMusic>();
        std::string error;
        ASSERT_TRUE(music->start(path.string(), small_lead, &error)) << error;
        int16_t frame[music_output_channels];
        EXPECT_FALSE(music->copy_frames(0, frame, 1).complete) << "run " << run;
        music.reset();
    }
}

// Both ways of decoding the music, the streamed one a show plays and the
// whole one a render takes, stop at the same cap.
enum class Decoding { streamed, whole };

struct CapCase {
    const char* name;
    double file_seconds;
    bool said; // the line about the cap
};

void PrintTo(const CapCase& c, std::ostream* out)
{
    *out << c.name;
}

class CappedDecode : public testing::TestWithParam<std::tuple<Decoding, CapCase>> {
protected:
    TempDirectory scratch{"app-test"};
};

constexpr uint64_t test_cap_frames = 6 * music_output_rate; // 0.1 minutes

// The samples decoded with the test's cap, and what was said on the way.
std::vector<int16_t> capped_decode(Decoding decoding, const std::filesystem::path& path, std::string* output)
{
    if (decoding == Decoding::streamed) {
        StreamedMusic music(test_cap_frames);
        *output = decode_to_the_end(music, path);
        return held_samples(music);
    }
    std::string error;
    std::vector<int16_t> samples;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(decode_music(path.string(), &samples, &error, test_cap_frames)) << error;
    *output = testing::internal::GetCapturedStdout();
    return samples;
}

TEST_P(CappedDecode, EndsAtTheCapWithOneLine)
{
    const auto [decoding, cap_case] = GetParam();
    const auto path = scratch.file("music.mp3");
    write_tone_mp3(path, 44100, 2, cap_case.file_seconds, 441.0);
    const std::vector<int16_t> whole = whole_decode(path);

    std::string output;
    const std::vector<int16_t> samples = capped_decode(decoding, path, &output);
    if (cap_case.said) {
        EXPECT_EQ(output, "music: \"" + path.string() + "\" is longer than 0.1 minutes; the rest is left out\n");
        ASSERT_EQ(samples.size(), test_cap_frames * music_output_channels);
    } else {
        EXPECT_EQ(output, "");
        ASSERT_EQ(samples.size(), whole.size());
    }
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), whole.begin())) << "not the music's start";
}

INSTANTIATE_TEST_SUITE_P(Lengths, CappedDecode,
                         testing::Combine(testing::Values(Decoding::streamed, Decoding::whole),
                                          testing::Values(CapCase{"longer_than_the_cap", 10.0, true},
                                                          CapCase{"shorter_than_the_cap", 4.0, false})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Decoding::whole ? "whole_" : "streamed_") +
                                    std::get<1>(info.param).name;
                         });

} // namespace
