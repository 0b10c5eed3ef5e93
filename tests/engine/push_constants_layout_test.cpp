// The push-constant block the shaders include (shaders/push_constants.glsl)
// against the C++ struct the engine pushes: member offsets read from the
// compiled production shaders.
#include "engine/material.h"
#include "production/production_content.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifndef PRODUCTION_DIR
#error "PRODUCTION_DIR must name the production folder the shaders are compiled into"
#endif

namespace {

// The SPIR-V numbers the block is found by.
enum SpirvNumber : uint32_t {
    op_type_pointer = 32,
    op_variable = 59,
    op_member_decorate = 72,
    decoration_offset = 35,
    storage_push_constant = 9,
    header_words = 5,
};

// The member offsets of the block a module pushes, by member index; empty
// when the module declares no push constants.
std::map<uint32_t, uint32_t> push_constant_offsets(const std::string& bytes)
{
    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    std::memcpy(words.data(), bytes.data(), words.size() * sizeof(uint32_t));
    std::map<uint32_t, uint32_t> pointee; // pointer type -> pointed-to type, push-constant pointers only
    std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets; // struct -> member -> offset
    uint32_t block = 0;
    for (size_t at = header_words; at < words.size();) {
        const uint32_t count = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xffff;
        if (count == 0 || at + count > words.size()) {
            ADD_FAILURE() << "malformed instruction at word " << at;
            return {};
        }
        if (opcode == op_type_pointer && words[at + 2] == storage_push_constant) {
            pointee[words[at + 1]] = words[at + 3];
        } else if (opcode == op_variable && words[at + 3] == storage_push_constant) {
            block = pointee.at(words[at + 1]);
        } else if (opcode == op_member_decorate && words[at + 3] == decoration_offset) {
            offsets[words[at + 1]][words[at + 2]] = words[at + 4];
        }
        at += count;
    }
    return block == 0 ? std::map<uint32_t, uint32_t>{} : offsets[block];
}

TEST(PushConstantsLayout, EveryShaderThatPushesLaysTheBlockOutAsTheEngineStruct)
{
    const std::map<uint32_t, uint32_t> expected = {
        {0, offsetof(PushConstants, params)},
        {1, offsetof(PushConstants, model)},
        {2, offsetof(PushConstants, reveal)},
        {3, offsetof(PushConstants, time)},
    };
    // The last member, a float, ends the struct.
    EXPECT_EQ(sizeof(PushConstants), offsetof(PushConstants, time) + sizeof(float));
    int pushing = 0;
    for (const char* file : production_content::shader_files) {
        const std::filesystem::path path = std::filesystem::path(PRODUCTION_DIR) / file;
        const std::map<uint32_t, uint32_t> offsets = push_constant_offsets(read_text(path));
        if (!offsets.empty()) {
            EXPECT_EQ(offsets, expected) << file;
            ++pushing;
        }
    }
    // The planet's two stages, the post-process vertex stage and the stars' vertex stage.
    EXPECT_EQ(pushing, 4);
}

} // namespace
