/*
 * Keeps the fixed GLSL texts in one table and hands them out with CRLF line ends, framed by marker
 * lines where the table asks for it. The numeric value of a LibraryText is the index into both the
 * raw table and the array of finished texts. Names and marker flags are read straight from the
 * table, while the finished texts are built together on the first request for one. Both arrays are
 * function-local statics, so the returned views and references stay valid until the program's
 * static objects are destroyed.
 */
#include "exporters/gpu33/library/library_texts.h"

#include "exporters/gpu33/library/library_bodies.h"

#include <array>

namespace Plm::GPU33 {

namespace {

// Marker lines are padded with '-' to this length.
constexpr size_t MarkerLength = 79;

// The name may be a view because the table fills it from string literals. The body owns its
// characters, since two entries are joined from pieces at run time and a view of such a temporary
// would dangle.
struct TextEntry {
    std::string_view name;
    bool marked;
    std::string body;
};

// "// +<Name> ----...": the opening (sign '+') or closing (sign '-') marker line.
std::string markerLine(char sign, std::string_view name)
{
    std::string line = "// ";
    line += sign;
    line += '<';
    line += name;
    line += "> ";
    // Without this test the unsigned subtraction would wrap around for a long name. "// +<Math> "
    // has 11 characters and so receives 68 dashes.
    if (line.size() < MarkerLength) {
        line.append(MarkerLength - line.size(), '-');
    }
    return line;
}

// Expects bare line feeds: a text that already had CRLF would come out with two carriage returns
// per line. The reserve assumes about one line end per 16 characters; with more of them the string
// simply grows.
std::string withCarriageReturns(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

// The closing marker is appended directly to the body, so the body has to end with its own line
// feed. The conversion runs last so that the line ends added around the markers become CRLF too.
std::string finished(const TextEntry& entry)
{
    if (!entry.marked) {
        return withCarriageReturns(entry.body);
    }
    return withCarriageReturns(markerLine('+', entry.name) + "\n\n" + entry.body + markerLine('-', entry.name) + "\n");
}

const std::array<TextEntry, NumLibraryTexts>& entries()
{
    using namespace LibraryBodies;
    // The rows must stand in the order of the LibraryText enumerators, as nothing but the position
    // links them. Too many rows fail to compile, but a row left out would leave an empty entry at
    // the end and shift those after the gap.
    static const std::array<TextEntry, NumLibraryTexts> table = {{
        {"SharedParticles", true, SharedParticles},
        {"RandomTauss88", true, RandomTauss88},
        {"Math", true, Math},
        {"SharedPDI", true, SharedPDI},
        {"UpdateVertexHeader", true, UpdateVertexHeader},
        {"IntersectTree", true, IntersectTree},
        {"UpdateVertexFooter", true, UpdateVertexFooter},
        {"UpdateFragment", true, UpdateFragment},
        {"CalcDepthLayersVertex", false, CalcDepthLayersVertex},
        {"CalcDepthLayersFragment", false, CalcDepthLayersFragment},
        {"CalcAgeLayersVertex", false, CalcAgeLayersVertex},
        {"CalcAgeLayersFragment", false, CalcAgeLayersFragment},
        {"RenderVertex", true, RenderVertex},
        {"RenderVertexPoints", true, RenderVertexPoints},
        {"RenderVertexQuads", true, RenderVertexQuads},
        {"RenderFragment", true, RenderFragment},
        {"RenderFragmentPoints", true, std::string(RenderFragmentPoints) + "\n" + MakeFragColor},
        {"RenderFragmentQuads", true, std::string(RenderFragmentQuads) + "\n" + MakeFragColor},
    }};
    return table;
}

} // namespace

// The enumerator is used as an unchecked index, so it has to be one of the declared LibraryText
// values.
std::string_view libraryTextName(LibraryText text)
{
    return entries()[static_cast<size_t>(text)].name;
}

bool hasMarkers(LibraryText text)
{
    return entries()[static_cast<size_t>(text)].marked;
}

const std::string& libraryText(LibraryText text)
{
    // The lambda runs once, on the first call, and C++ makes concurrent first callers wait for it
    // to finish.
    static const std::array<std::string, NumLibraryTexts> texts = [] {
        std::array<std::string, NumLibraryTexts> result;
        for (size_t i = 0; i < NumLibraryTexts; ++i) {
            result[i] = finished(entries()[i]);
        }
        return result;
    }();
    return texts[static_cast<size_t>(text)];
}

} // namespace Plm::GPU33
