// The production's own choreography: it compiles, holds the fourteen tracks,
// and its curves do what the show needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "sync/track_evaluation.h"
#include "sync/track_names.h"
#include "tools/track-compiler/choreography_parser.h"

namespace {

// Seconds from the start to the end of the run. Multiplied by rows_per_second it is also the last
// row on which a key may lie.
constexpr double run_seconds = 122.0;

class ProductionChoreography : public ::testing::Test {
protected:
    // Parses the choreography once for the whole suite; the tests only read the shared result.
    static void SetUpTestSuite()
    {
        // Binary mode hands the parser the bytes as they are, without newline translation.
        std::ifstream file(ZARMUN_CHOREOGRAPHY, std::ios::binary);
        ASSERT_TRUE(file) << ZARMUN_CHOREOGRAPHY;
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        choreography = parse_choreography(text);
    }

    // Finds the track by name and evaluates it at the row that matches the given second. An
    // unknown name records a failure and yields 0, so the calling test runs on and may report
    // further mismatches.
    static double value(const std::string& name, double seconds)
    {
        const auto found = std::find_if(choreography.tracks.begin(), choreography.tracks.end(),
                                        [&](const TrackText& track) { return track.name == name; });
        if (found == choreography.tracks.end()) {
            ADD_FAILURE() << "no track " << name;
            return 0.0;
        }
        Track track;
        // The Track borrows the parsed keys instead of copying them. The cast only drops const to
        // fit the pointer's type: the keys are shared by all the tests and must not be written
        // through it.
        track.keys = const_cast<TrackKey*>(found->keys.data());
        track.key_count = static_cast<int32_t>(found->keys.size());
        return evaluate_track(track, seconds * rows_per_second);
    }

    // Every row of the run and the middle of every row.
    template <typename Check>
    static void for_each_moment(Check check)
    {
        // Counting half rows in an integer avoids the drift of adding up fractions and includes
        // the end of the run. For example, half_rows 3 is row 1.5.
        for (int half_rows = 0; half_rows <= int(run_seconds * rows_per_second) * 2; ++half_rows)
            check(half_rows / (2.0 * rows_per_second));
    }

    static inline Choreography choreography;
};

} // namespace

TEST_F(ProductionChoreography, CompilesIntoTheFourteenTracksAllDoneByTheEnd)
{
    for (const ChoreographyError& error : choreography.errors)
        ADD_FAILURE() << "line " << error.line << ": " << error.message;
    std::set<std::string> names;
    for (const TrackText& track : choreography.tracks) {
        names.insert(track.name);
        // Must come before the check below, since back() on an empty list is undefined.
        ASSERT_FALSE(track.keys.empty()) << track.name;
        EXPECT_LE(track.keys.back().row, run_seconds * rows_per_second) << track.name;
    }
    const std::set<std::string> expected(std::begin(track_names::production_tracks),
                                         std::end(track_names::production_tracks));
    // Comparing sets ignores the order of the tracks but catches both a missing name and an
    // unexpected one.
    EXPECT_EQ(names, expected);
}

TEST_F(ProductionChoreography, LettersRiseInTitleOrderStayAndLeaveBeforeTheEnd)
{
    double previous_rise = -1.0;
    for (const char* letter : track_names::letter_tracks) {
        EXPECT_EQ(value(letter, 0.0), 0.0) << letter;
        EXPECT_EQ(value(letter, 10.0), 1.0) << letter << " in place after the first seconds";
        EXPECT_EQ(value(letter, 100.0), 1.0) << letter;
        EXPECT_EQ(value(letter, run_seconds), 0.0) << letter << " gone at the end";
        // -1 means not risen yet. A letter that never reaches 0.5 keeps it and fails the strict
        // comparison below, even the first letter, because previous_rise also starts at -1.
        double rise = -1.0;
        for_each_moment([&](double seconds) {
            const double v = value(letter, seconds);
            // A failed ASSERT returns from this lambda only, so the sampling goes on with the next
            // moment.
            ASSERT_TRUE(v >= 0.0 && v <= 1.0) << letter << " at " << seconds << " s is " << v;
            if (rise < 0.0 && v >= 0.5)
                rise = seconds;
        });
        EXPECT_GT(rise, previous_rise) << letter << " rises after the letter before it";
        previous_rise = rise;
    }
}

TEST_F(ProductionChoreography, LightsStayInTheWhiteOrTheWarmRangeAndFollowTheSections)
{
    const char* const lights[] = {track_names::LightFront, track_names::LightBack, track_names::LightLeft,
                                  track_names::LightRight};
    for (const char* light : lights) {
        for_each_moment([&](double seconds) {
            const double v = value(light, seconds);
            // The gap between 1 and 2 is forbidden at every sampled half row, so a change of range
            // has to be a step. A ramp that gave 1.5 at a sample would fail.
            ASSERT_TRUE((v >= 0.0 && v <= 1.0) || (v >= 2.0 && v <= 3.0))
                << light << " at " << seconds << " s is " << v << ", between white and warm";
        });
        EXPECT_LE(value(light, 1.0), 1.0) << light << " calm in the intro";
        EXPECT_GE(value(light, 90.0), 2.0) << light << " warm in the climax";
        EXPECT_LE(value(light, 60.0), 1.0) << light << " calm in B";
        EXPECT_EQ(value(light, run_seconds), 0.0) << light << " dark at the end";
    }
    // A pulse follows every beat of the climax: bright on the beat, dimmer before the next.
    for (const char* light : lights) {
        // Compares each beat with a point late in the same half-second, such as 80.0 with 80.45,
        // and wants a drop of more than 0.3. The step 0.5 is exact in binary, so the beats do not
        // drift.
        for (double beat = 80.0; beat < 108.0; beat += 0.5)
            EXPECT_GT(value(light, beat), value(light, beat + 0.45) + 0.3) << light << " beat at " << beat << " s";
    }
}

TEST_F(ProductionChoreography, PlanetStaysFramedBehindTheTitleAndComesCloserAtTheEnd)
{
    // As the frame draws it: centre = R(planetRot about (1,1,1)) x T(x, y, z) applied to the origin,
    // seen from (0, 0, 1) down -z with a 30 degree field of view at 1700 x 900.
    const glm::mat4 projection = glm::perspective(glm::radians(30.0f), 1700.0f / 900.0f, 0.1f, 200.0f);
    // Moving the world by -1 along z is the same as placing the eye at z = 1.
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    const auto centre_at = [&](double seconds) {
        // The translation applies first and the rotation second, so planetRot swings the centre
        // around the origin as well as turning the planet. The fourth column of the product is
        // where the origin lands.
        const glm::mat4 model =
            glm::rotate(glm::mat4(1.0f), float(value("planetRot", seconds)), glm::normalize(glm::vec3(1.0f))) *
            glm::translate(glm::mat4(1.0f),
                           glm::vec3(value("planetX", seconds), value("planetY", seconds), value("planetZ", seconds)));
        return glm::vec3(model[3]);
    };
    for (double seconds = 0.0; seconds <= run_seconds; seconds += 0.5) {
        const glm::vec3 centre = centre_at(seconds);
        const glm::vec4 clip = projection * view * glm::vec4(centre, 1.0f);
        // Here w is the distance in front of the eye, 1 - centre.z, so a centre at z = -60 gives
        // 61. It must be positive before the divisions below mean anything.
        ASSERT_GT(clip.w, 0.0f) << seconds << " s";
        // The frame's edges are at -1 and 1 after the division, so 0.5 keeps the centre in the
        // middle half. At z = -60 that allows about 8.2 units up or down and 15.4 sideways.
        EXPECT_LT(std::abs(clip.x / clip.w), 0.5f) << "planet centre off frame at " << seconds << " s";
        EXPECT_LT(std::abs(clip.y / clip.w), 0.5f) << "planet centre off frame at " << seconds << " s";
        // Farther away means a smaller z, so the centre has to stay beyond -32.
        EXPECT_LT(centre.z, -20.0f - 12.0f) << "planet reaches the title at " << seconds << " s";
    }
    EXPECT_NEAR(centre_at(30.0).z, -60.0f, 1.0f);
    EXPECT_GT(centre_at(run_seconds).z, centre_at(60.0).z + 10.0f) << "the planet comes closer at the end";
    EXPECT_GT(value("planetRot", run_seconds), value("planetRot", 0.0)) << "the planet turns";
}
