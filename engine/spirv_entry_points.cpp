/*
 * Walks a SPIR-V module instruction by instruction, looking for an OpEntryPoint of the wanted
 * stage named "main". The walk trusts no length in the words: each instruction must fit in what
 * remains before it is looked at, and the search stops at the first match.
 */
#include "engine/spirv_entry_points.h"

#include <optional>
#include <string_view>

namespace {

constexpr uint32_t spirv_magic = 0x07230203;
constexpr size_t header_words = 5;
constexpr uint32_t op_entry_point = 15;
// OpEntryPoint: opcode word, execution model, function id, then the name.
constexpr size_t entry_point_name_word = 3;

std::optional<uint32_t> execution_model(VkShaderStageFlagBits stage)
{
    switch (stage) {
    case VK_SHADER_STAGE_VERTEX_BIT:
        return 0;
    case VK_SHADER_STAGE_FRAGMENT_BIT:
        return 4;
    default:
        return std::nullopt;
    }
}

// The literal string of an instruction's words: bytes in memory order up to
// the first zero byte; a name without its terminator is no name.
std::optional<std::string_view> literal_string(std::span<const uint32_t> words)
{
    const std::string_view bytes(reinterpret_cast<const char*>(words.data()), words.size_bytes());
    const size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return bytes.substr(0, end);
}

bool is_main_entry_point(std::span<const uint32_t> instruction, uint32_t model)
{
    // At least one word of name must follow the function id; this also keeps the read of word 1 in
    // range.
    if (instruction.size() <= entry_point_name_word || instruction[1] != model) {
        return false;
    }
    // An empty optional never equals "main", so an unterminated name does not match.
    return literal_string(instruction.subspan(entry_point_name_word)) == "main";
}

} // namespace

bool declares_main_entry_point(std::span<const uint32_t> words, VkShaderStageFlagBits stage)
{
    const std::optional<uint32_t> model = execution_model(stage);
    if (!model || words.size() < header_words || words[0] != spirv_magic) {
        return false;
    }
    size_t at = header_words;
    while (at < words.size()) {
        // The high half holds the length and the low half the opcode: 0x0005000f is a 5-word
        // OpEntryPoint.
        const uint32_t wordCount = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xffff;
        // A zero length would keep the loop in place for good. Comparing with the words left
        // avoids a sum that could overflow.
        if (wordCount == 0 || wordCount > words.size() - at) {
            return false;
        }
        if (opcode == op_entry_point && is_main_entry_point(words.subspan(at, wordCount), *model)) {
            return true;
        }
        at += wordCount;
    }
    return false;
}
