#pragma once

#include "engine/vk_engine.h"
#include "sync/frame_values.h"

// What a frame draws and how the tracks move it. The engine's frame cycle
// (begin_frame, end_frame) waits, acquires, submits and presents; these
// record the picture of one moment, `values`, in between.

// A show's frame: the window title, then the picture, when the window can
// take one now (a frame is skipped while the swapchain is rebuilt or the
// window is minimised or lost).
void draw_frame(VkEngine& engine, const FrameValues& values);

// A render's frame, into the final target and copied out. Returns once it is
// submitted: final_picture waits for it, while the caller may draw the next.
void draw_to_final_target(VkEngine& engine, const FrameValues& values);

// Records both passes into the command buffer of the present frame slot.
void record_frame(VkEngine& engine, const FrameValues& values, uint32_t imageIndex);

// Draws `objectCount` objects from `firstObject` on, each with the same push
// constants; binds are skipped while consecutive objects share a material or
// mesh.
void draw_object_range(VkEngine& engine, VkCommandBuffer commandBuffer, const SceneObject* firstObject,
                       int32_t objectCount, const PushConstants* pushConstants);
