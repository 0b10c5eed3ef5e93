#include "app/settings/utf8_text.h"

namespace {

// What a lead byte allows: the length of its sequence and the range of the
// byte after it. The narrower second-byte ranges are what rule out overlong
// forms, surrogates and code points above U+10FFFF.
struct LeadByte {
    size_t length = 0; // 0: not a lead byte
    unsigned char second_low = 0;
    unsigned char second_high = 0;
};

LeadByte lead_byte(unsigned char byte)
{
    if (byte <= 0x7F)
        return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, 0x80, 0xBF};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, 0x80, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

bool is_continuation(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the well-formed sequence at the start of `text`, 0 if there is none.
size_t sequence_length(std::string_view text)
{
    const LeadByte lead = lead_byte(static_cast<unsigned char>(text[0]));
    if (lead.length == 0 || text.size() < lead.length)
        return 0;
    if (lead.length == 1)
        return 1;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < lead.second_low || second > lead.second_high)
        return 0;
    for (size_t i = 2; i < lead.length; ++i)
        if (!is_continuation(static_cast<unsigned char>(text[i])))
            return 0;
    return lead.length;
}

} // namespace

std::optional<size_t> first_invalid_utf8_byte(std::string_view text)
{
    size_t offset = 0;
    while (offset < text.size()) {
        const size_t length = sequence_length(text.substr(offset));
        if (length == 0)
            return offset;
        offset += length;
    }
    return std::nullopt;
}
