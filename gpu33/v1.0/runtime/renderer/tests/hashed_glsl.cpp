/*
 * Expands "@name" marks in GLSL text: the longest run of letters, digits and underscores after the
 * sign goes through hashedName(), and all other text is copied unchanged.
 */
#include "hashed_glsl.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <cctype>

namespace GPU33::Testing {

std::string hashedGlsl(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '@') {
            result += text[i];
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
            ++end;
        }
        result += hashedName(text.substr(i + 1, end - i - 1));
        // The loop's increment then moves to the first character after the name.
        i = end - 1;
    }
    return result;
}

} // namespace GPU33::Testing
