// What a render says: its progress line, when a line is due away from a
// terminal, and its closing line.
#include "app/render/render_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderProgress, LineGivesFramesRateAndTimeLeft)
{
    EXPECT_EQ(progress_text(120, 7320, 12.0), "frame 120 of 7320 (1 %), 10.0 frames/s, 12:00 left");
    EXPECT_EQ(progress_text(7320, 7320, 732.0), "frame 7320 of 7320 (100 %), 10.0 frames/s, 0:00 left");
    EXPECT_EQ(progress_text(10, 40000, 4.0), "frame 10 of 40000 (0 %), 2.5 frames/s, 4:26:36 left");
    EXPECT_EQ(progress_text(1, 10, 0.0), "frame 1 of 10 (10 %), 0.0 frames/s, ? left");
}

TEST(RenderProgress, AwayFromATerminalOneLineForEachTenth)
{
    for (const int64_t total : {1, 7, 10, 11, 123, 7320}) {
        std::vector<int64_t> due;
        for (int64_t done = 1; done <= total; ++done) {
            if (completes_a_tenth(done, total)) {
                due.push_back(done);
            }
        }
        SCOPED_TRACE(total);
        ASSERT_FALSE(due.empty());
        EXPECT_EQ(due.back(), total) << "the last frame is always reported";
        EXPECT_EQ(due.size(), static_cast<size_t>(std::min<int64_t>(total, 10)));
    }
}

TEST(RenderProgress, ClosingLinesNameTheFileAndWhatItHolds)
{
    EXPECT_EQ(video_result_text("clip.mp4", 12, 12, 160, 90, 41234),
              "Wrote clip.mp4: 1.00 s, 12 frames of 160 x 90, 0.04 MB");
    EXPECT_EQ(video_result_text("all.mp4", 7320, 60, 1700, 900, 123456789),
              "Wrote all.mp4: 122.00 s, 7320 frames of 1700 x 900, 123.46 MB");
    EXPECT_EQ(video_result_text("one.mp4", 1, 60, 2, 2, 900), "Wrote one.mp4: 0.02 s, 1 frame of 2 x 2, 0.00 MB");
    EXPECT_EQ(still_result_text("at30.png", 30.0, 425, 225, 98765),
              "Wrote at30.png: the frame at 30.00 s, 425 x 225, 0.10 MB");
}

} // namespace
