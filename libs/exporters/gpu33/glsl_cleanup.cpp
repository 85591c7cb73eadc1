/*
 * Shrinks GLSL text in two independent passes, one dropping comments and one squeezing long
 * vertical gaps. Each builds a new string in a single forward scan. Stripping first lets the
 * second pass also close gaps that removed comments leave behind.
 */
#include "exporters/gpu33/glsl_cleanup.h"

namespace Plm::GPU33 {

namespace {

bool isSpace(char c)
{
    // The range covers tab, line feed, vertical tab, form feed and carriage return, independent of
    // locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::string stripGlslComments(std::string text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    bool closerLeft = true; // whether a "*/" may still follow
    size_t i = 0;
    while (i < n) {
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '/') {
            i += 2;
            while (i < n && text[i] != '\n' && text[i] != '\r') {
                ++i;
            }
            continue;
        }
        if (text[i] == '/' && i + 1 < n && text[i + 1] == '*') {
            const size_t close = closerLeft ? text.find("*/", i + 2) : std::string::npos;
            if (close != std::string::npos) {
                i = close + 2;
                continue;
            }
            closerLeft = false;
            out += "/*";
            i += 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string collapseBlankLines(std::string text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        if (!isSpace(text[i])) {
            out += text[i++];
            continue;
        }
        const size_t start = i;
        int lineFeeds = 0;
        for (; i < n && isSpace(text[i]); ++i) {
            lineFeeds += text[i] == '\n';
        }
        // For "a; \n\n\n  b" the run holds three line feeds, giving "a;\n\nb"; with two it is
        // copied unchanged, indentation included.
        if (lineFeeds >= 3) {
            out += "\n\n";
        } else {
            out.append(text, start, i - start);
        }
    }
    return out;
}

} // namespace Plm::GPU33
