/*
 * Pushes three callbacks that log their ids, then checks that one flush runs them in reverse and a
 * second flush runs nothing.
 */
#include "engine/cleanup_queue.h"

#include <gtest/gtest.h>

#include <vector>

TEST(CleanupQueue, FlushRunsNewestFirstAndEmptiesTheQueue)
{
    CleanupQueue queue;
    std::vector<int> ran;
    for (int id = 1; id <= 3; ++id) {
        queue.push([&ran, id] { ran.push_back(id); });
    }

    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(queue.callbacks.empty());

    queue.flush(); // nothing left to run twice
    EXPECT_EQ(ran.size(), 3u);
}
