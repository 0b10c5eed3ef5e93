/*
 * Checks the value evaluate_track gives for a row, on tracks built in memory without any file.
 * Each test lays out keys in a KeyedTrack, evaluates its track at chosen rows and compares the
 * results with values worked out by hand or by a simple formula. The cases cover the interpolation
 * kinds, rows before the first and after the last key, tracks with no or one key, the search among
 * many keys, and rows at or beyond the limits of int32_t.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sync/track_evaluation.h"

namespace {

// Owns the keys that its track points into, so it must outlive every use of the track. A copy's
// track would still point at the keys of the object it was copied from.
struct KeyedTrack {
    std::vector<TrackKey> keys;
    Track track;

    explicit KeyedTrack(std::vector<TrackKey> list) : keys(std::move(list))
    {
        track.keys = keys.empty() ? nullptr : keys.data();
        track.key_count = static_cast<int32_t>(keys.size());
    }
};

constexpr int32_t step = int32_t(KeyInterpolation::step);
constexpr int32_t linear = int32_t(KeyInterpolation::linear);
constexpr int32_t smooth = int32_t(KeyInterpolation::smooth);
constexpr int32_t ramp = int32_t(KeyInterpolation::ramp);

} // namespace

// With t = row / 10, smooth follows t * t * (3 - 2 * t), so row 2.5 gives 0.0625 * 2.5 = 0.15625,
// and ramp follows t * t, which gives 0.0625 there.
TEST(TrackEvaluation, InterpolatesFromRowZeroToRowTenByTheFirstKeysKind)
{
    struct Case {
        int32_t interpolation;
        double row;
        double value;
    } const cases[] = {
        {linear, 5.0, 0.5},     {linear, 2.5, 0.25},    {linear, 9.5, 0.95}, {linear, 10.0, 1.0}, {linear, 15.0, 1.0},
        {linear, -0.5, 0.0},    {linear, 0.0, 0.0},     {step, 9.99, 0.0},   {step, 10.0, 1.0},   {smooth, 5.0, 0.5},
        {smooth, 2.5, 0.15625}, {smooth, 7.5, 0.84375}, {ramp, 5.0, 0.25},   {ramp, 2.5, 0.0625}, {7, -0.1, 0.0},
        {7, 0.0, 0.0},          {7, 9.99, 0.0},         {7, 10.0, 1.0},      {-1, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        const KeyedTrack keyed({{0, 0.0f, c.interpolation}, {10, 1.0f, linear}});
        EXPECT_DOUBLE_EQ(evaluate_track(keyed.track, c.row), c.value)
            << "interpolation " << c.interpolation << " at row " << c.row;
    }
}

TEST(TrackEvaluation, UnknownInterpolationGivesZeroInsideItsSegmentOnly)
{
    // The first key's value is 2, not 0, so that the zero of an unknown kind differs from the
    // value held before row 0.
    const KeyedTrack keyed({{0, 2.0f, 7}, {10, 4.0f, step}});
    struct Case {
        double row;
        double value;
    } const cases[] = {{-3.0, 2.0}, {-0.01, 2.0}, {0.0, 0.0}, {5.0, 0.0}, {9.99, 0.0}, {10.0, 4.0}, {50.0, 4.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(evaluate_track(keyed.track, c.row), c.value) << "row " << c.row;
}

TEST(TrackEvaluation, FewKeysGiveConstantValues)
{
    const KeyedTrack none({});
    const KeyedTrack one({{40, -2.5f, smooth}});
    for (const double row : {-1e9, -1.0, 0.0, 39.9, 40.0, 40.5, 1e9}) {
        EXPECT_EQ(evaluate_track(none.track, row), 0.0) << "row " << row;
        EXPECT_EQ(evaluate_track(one.track, row), -2.5) << "row " << row;
    }
}

TEST(TrackEvaluation, FindsTheSegmentOfEveryRowAmongManyKeys)
{
    // Keys every 7 rows whose values rise by 1 per key and step: the value
    // names the key in force, so any wrong segment shows.
    std::vector<TrackKey> keys;
    for (int32_t index = 0; index < 150; ++index)
        keys.push_back({index * 7 - 300, float(index), step});
    const KeyedTrack keyed(keys);
    for (double row = -310.0; row < 800.0; row += 0.25) {
        // Row -310 gives floor(-10 / 7) = -2, clamped to key 0; row 799.75 gives 1099 / 7 = 157,
        // clamped to the last key, 149.
        const double expected = std::clamp(std::floor((std::floor(row) + 300.0) / 7.0), 0.0, 149.0);
        ASSERT_EQ(evaluate_track(keyed.track, row), expected) << "row " << row;
    }
}

TEST(TrackEvaluation, RowsBeyondTheRowRangeOrNotANumberStayOnTheEndKeys)
{
    const KeyedTrack keyed({{0, 1.0f, linear}, {10, 3.0f, linear}});
    struct Case {
        double row;
        double value;
    } const cases[] = {
        {1e300, 3.0},
        {-1e300, 1.0},
        {std::numeric_limits<double>::infinity(), 3.0},
        {-std::numeric_limits<double>::infinity(), 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate_track(keyed.track, c.row), c.value) << "row " << c.row;
}

TEST(TrackEvaluation, SegmentSpanningTheWholeRowRangeDoesNotOverflow)
{
    const int32_t lowest = std::numeric_limits<int32_t>::min();
    const int32_t highest = std::numeric_limits<int32_t>::max();
    // The keys lie 2^32 - 1 rows apart, more than an int32_t can hold. Halfway is row -0.5, and
    // one row past the lowest the value is about 2.3e-10, within the tolerance of zero.
    const KeyedTrack keyed({{lowest, 0.0f, linear}, {highest, 1.0f, step}});
    EXPECT_NEAR(evaluate_track(keyed.track, -0.5), 0.5, 1e-9);
    EXPECT_NEAR(evaluate_track(keyed.track, double(lowest) + 1.0), 0.0, 1e-9);
}
