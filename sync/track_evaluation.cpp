#include "sync/track_evaluation.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// floor(row) as a row number. Rows beyond the 32-bit range, and a row that is
// not a number, are held at the range's ends instead of being converted
// (which would be undefined); NaN counts as before every key.
int32_t whole_row(double row)
{
    constexpr double lowest = std::numeric_limits<int32_t>::min();
    constexpr double highest = std::numeric_limits<int32_t>::max();
    const double floored = std::floor(row);
    if (!(floored >= lowest))
        return std::numeric_limits<int32_t>::min();
    if (floored > highest)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(floored);
}

// Index of the key on row r, or else of the last key before r (-1 if none),
// for keys in increasing row order.
int64_t key_at_or_before(const Track& track, int32_t r)
{
    int64_t lo = 0;
    int64_t hi = track.key_count;
    while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (track.keys[mid].row < r)
            lo = mid + 1;
        else if (track.keys[mid].row > r)
            hi = mid;
        else
            return mid;
    }
    return lo - 1;
}

double interpolate(const TrackKey& a, const TrackKey& b, double row)
{
    // The row difference is widened before subtracting so that keys at the
    // far ends of the row range cannot overflow.
    const double t = (row - a.row) / double(int64_t(b.row) - int64_t(a.row));
    const double d = b.value - a.value; // single-precision difference, then widened
    switch (static_cast<KeyInterpolation>(a.interpolation)) {
    case KeyInterpolation::step:
        return a.value;
    case KeyInterpolation::linear:
        return a.value + t * d;
    case KeyInterpolation::smooth:
        return (3.0 - (t + t)) * (t * t) * d + a.value;
    case KeyInterpolation::ramp:
        return a.value + std::pow(t, 2.0) * d;
    }
    return 0.0;
}

} // namespace

double evaluate_track(const Track& track, double row)
{
    const int64_t n = track.key_count;
    if (n <= 0 || !track.keys)
        return 0.0;
    const int64_t i = key_at_or_before(track, whole_row(row));
    if (i < 0)
        return track.keys[0].value;
    if (i >= n - 1)
        return track.keys[n - 1].value;
    return interpolate(track.keys[i], track.keys[i + 1], row);
}
