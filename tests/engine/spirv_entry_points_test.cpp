// The SPIR-V check the shader loader runs before making a module: the real
// shaders of this build against both stages, and small made-up modules with
// one fault each.
#include "engine/spirv_entry_points.h"
#include "production/production_content.h"
#include "tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#if !defined(PRODUCTION_DIR) || !defined(TEST_SHADER_DIR)
#error "PRODUCTION_DIR and TEST_SHADER_DIR must name the production folder and the test shaders' folder"
#endif

namespace {

using Words = std::vector<uint32_t>;

// Execution model numbers from the SPIR-V standard, the first operand of OpEntryPoint.
constexpr uint32_t vertex_model = 0;
constexpr uint32_t fragment_model = 4;
// The lowest byte, 0x6d, is 'm'. Four letters fill the word, so the terminating zero needs a word
// of its own.
constexpr uint32_t main_name = 0x6e69616d; // "main" in memory order

// SPIR-V packs the word count, which includes this first word, into the high 16 bits and the
// opcode into the low 16: (5, 15) gives 0x0005000f.
constexpr uint32_t instruction_start(uint32_t wordCount, uint32_t opcode)
{
    return wordCount << 16 | opcode;
}

// Magic number, version 1.3, generator, id bound and schema. The bound is 2 because it must exceed
// the largest id used, %1.
Words header()
{
    return {0x07230203, 0x00010300, 0, 2, 0};
}

// Header, OpCapability Shader, OpEntryPoint `model` %1 "main".
Words module_declaring(uint32_t model)
{
    Words words = header();
    // The words land at fixed indexes that the cases below rely on: capability at 5 and 6, entry
    // point at 7, model at 8, id at 9, name at 10 and its terminator at 11, twelve words in all.
    words.insert(words.end(), {instruction_start(2, 17), 1, instruction_start(5, 15), model, 1, main_name, 0});
    return words;
}

// Takes the module by value, so the caller's copy stays whole for the next case; at() throws on an
// index outside it.
Words with_word(Words words, size_t at, uint32_t value)
{
    words.at(at) = value;
    return words;
}

Words with_inserted_word(Words words, size_t at, uint32_t value)
{
    words.insert(words.begin() + static_cast<ptrdiff_t>(at), value);
    return words;
}

// count must not exceed words.size(), or the end iterator would run past the vector.
Words first_words(const Words& words, size_t count)
{
    return Words(words.begin(), words.begin() + count);
}

Words read_words(const std::string& path)
{
    const std::string bytes = read_text(path);
    // The division drops a trailing part-word, and the copy below avoids reading the string's
    // bytes through a misaligned pointer.
    Words words(bytes.size() / sizeof(uint32_t));
    std::memcpy(words.data(), bytes.data(), words.size() * sizeof(uint32_t));
    return words;
}

VkShaderStageFlagBits other_stage(VkShaderStageFlagBits stage)
{
    return stage == VK_SHADER_STAGE_VERTEX_BIT ? VK_SHADER_STAGE_FRAGMENT_BIT : VK_SHADER_STAGE_VERTEX_BIT;
}

struct BuiltShader {
    std::string path;
    VkShaderStageFlagBits stage;
};

// GoogleTest finds this by argument lookup and prints the path for a failing parameter instead of
// raw bytes.
void PrintTo(const BuiltShader& shader, std::ostream* out)
{
    *out << shader.path;
}

// The production's shaders from the content list, each compiled from
// <program>.vert or <program>.frag, and the engine tests' own pair.
std::vector<BuiltShader> built_shaders()
{
    std::vector<BuiltShader> shaders;
    for (const std::string_view file : production_content::shader_files) {
        // Any name that does not end in .vert.spv counts as a fragment shader, so a further stage
        // in the content list would need its own branch here.
        const VkShaderStageFlagBits stage =
            file.ends_with(".vert.spv") ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        shaders.push_back({std::string(PRODUCTION_DIR) + "/" + std::string(file), stage});
    }
    shaders.push_back({TEST_SHADER_DIR "/solid.vert.spv", VK_SHADER_STAGE_VERTEX_BIT});
    shaders.push_back({TEST_SHADER_DIR "/solid.frag.spv", VK_SHADER_STAGE_FRAGMENT_BIT});
    return shaders;
}

class BuiltShaderEntryPoint : public testing::TestWithParam<BuiltShader> {};

TEST_P(BuiltShaderEntryPoint, DeclaresMainOfItsOwnStageOnly)
{
    const Words words = read_words(GetParam().path);
    ASSERT_GT(words.size(), 20u);
    EXPECT_TRUE(declares_main_entry_point(words, GetParam().stage));
    EXPECT_FALSE(declares_main_entry_point(words, other_stage(GetParam().stage)));
}

INSTANTIATE_TEST_SUITE_P(Shaders, BuiltShaderEntryPoint, testing::ValuesIn(built_shaders()));

struct MadeUpModule {
    const char* name;
    Words words;
    VkShaderStageFlagBits stage;
    bool declared;
};

TEST(SpirvEntryPoint, MadeUpModulesDeclareMainOnlyWhenWholeAndOfTheAskedStage)
{
    const Words vertex = module_declaring(vertex_model);
    // Index of the OpEntryPoint's first word: five header words plus two for the capability.
    const size_t entryPoint = 7;
    // Each faulty row changes one thing in a good module. The wrong magic is the right one
    // byte-swapped, and the other name reads "Main". Dropping the last word leaves four where the
    // entry point claims five. In the last row the count is lowered to 4 and the module cut to 11
    // words, so the instruction fits exactly and only the zero after the name is absent.
    const MadeUpModule cases[] = {
        {"vertex asked as vertex", vertex, VK_SHADER_STAGE_VERTEX_BIT, true},
        {"fragment asked as fragment", module_declaring(fragment_model), VK_SHADER_STAGE_FRAGMENT_BIT, true},
        {"fragment asked as vertex", module_declaring(fragment_model), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"vertex asked as fragment", vertex, VK_SHADER_STAGE_FRAGMENT_BIT, false},
        {"wrong magic", with_word(vertex, 0, 0x03022307), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"empty", {}, VK_SHADER_STAGE_VERTEX_BIT, false},
        {"header only", header(), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"cut inside the entry point", first_words(vertex, vertex.size() - 1), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"zero word count before it", with_inserted_word(vertex, entryPoint, 0), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"word count past the end", with_word(vertex, 5, instruction_start(0xffff, 17)), VK_SHADER_STAGE_VERTEX_BIT,
         false},
        {"another name", with_word(vertex, entryPoint + 3, 0x6e69614d), VK_SHADER_STAGE_VERTEX_BIT, false},
        {"name without its terminator", first_words(with_word(vertex, entryPoint, instruction_start(4, 15)), 11),
         VK_SHADER_STAGE_VERTEX_BIT, false},
    };
    for (const MadeUpModule& c : cases) {
        EXPECT_EQ(declares_main_entry_point(c.words, c.stage), c.declared) << c.name;
    }
}

} // namespace
