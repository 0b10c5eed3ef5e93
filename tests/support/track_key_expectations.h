#pragma once

#include "sync/track_store.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

// The keys a loaded track holds, for comparing with a list.
inline std::vector<TrackKey> keys_of(const Track& track)
{
    return {track.keys, track.keys + track.key_count};
}

// Fails the calling test, naming the key, where the two lists differ.
inline void expect_keys(const std::vector<TrackKey>& actual, const std::vector<TrackKey>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].row, expected[i].row) << "key " << i;
        EXPECT_EQ(actual[i].value, expected[i].value) << "key " << i;
        EXPECT_EQ(actual[i].interpolation, expected[i].interpolation) << "key " << i;
    }
}
