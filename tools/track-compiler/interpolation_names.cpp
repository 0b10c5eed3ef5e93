/*
 * Translates interpolation numbers to names and back by searching one table in both directions, so
 * a kind added there is known to both lookups.
 */
#include "tools/track-compiler/interpolation_names.h"

#include "sync/track_store.h"

namespace {
struct NamedInterpolation {
    const char* name;
    KeyInterpolation interpolation;
};

constexpr NamedInterpolation named_interpolations[] = {
    {"step", KeyInterpolation::step},
    {"linear", KeyInterpolation::linear},
    {"smooth", KeyInterpolation::smooth},
    {"ramp", KeyInterpolation::ramp},
};
} // namespace

// The result points to a string literal, so it stays valid and must not be freed.
const char* interpolation_name(int32_t interpolation)
{
    for (const auto& named : named_interpolations) {
        if (int32_t(named.interpolation) == interpolation)
            return named.name;
    }
    return nullptr;
}

std::optional<int32_t> interpolation_from_name(std::string_view name)
{
    for (const auto& named : named_interpolations) {
        if (name == named.name)
            return int32_t(named.interpolation);
    }
    return std::nullopt;
}
