#pragma once

#include <cstdint>

// At most two frames are in flight: frame n records into slot n % 2 while
// the GPU may still work on frame n - 1 in the other slot.
constexpr int frame_slot_count = 2;

// The slot of frame `frame` (a frameCount).
constexpr int frame_slot(int32_t frame)
{
    return frame & (frame_slot_count - 1);
}

// How long a show waits for a fence or an image before it counts the GPU as
// stuck (a timeout is then fatal, as every other failed call).
constexpr uint64_t fence_timeout_ns = 1'000'000'000;

// A render waits without a limit: a large picture on a software driver may
// take far longer than a show's frame, and nothing watches a render's pace.
constexpr uint64_t render_fence_timeout_ns = UINT64_MAX;
