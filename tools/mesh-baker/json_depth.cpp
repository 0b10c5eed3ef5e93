/*
 * Counts open brackets in one pass with a few local variables and no recursion, so its own stack
 * use does not grow with the nesting it measures.
 */
#include "tools/mesh-baker/json_depth.h"

#include <algorithm>

size_t json_nesting_depth(std::string_view text)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char character : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (character == '\\')
                escaped = true;
            else if (character == '"')
                in_string = false;
        } else if (character == '"') {
            in_string = true;
        } else if (character == '[' || character == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((character == ']' || character == '}') && depth > 0) {
            // The depth > 0 test above skips a stray closer, which would otherwise wrap the
            // unsigned counter.
            --depth;
        }
    }
    return deepest;
}
