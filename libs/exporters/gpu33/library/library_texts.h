#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Plm::GPU33 {

// The fixed GLSL texts that an effect source is built from, besides the generated code. Each
// declares the global names that the generated code and the runtime use by name.
enum class LibraryText {
    SharedParticles, // particle states, turbulence sampler, EmitterStatePtr (every stage)
    RandomTauss88,   // the taus88 random generator (shared vertex section)
    Math,            // vector, angle and quaternion helpers (shared vertex section)
    SharedPDI,       // reads of the particle data images (shared vertex section)
    UpdateVertexHeader,
    IntersectTree,      // segment against box tests of the path terminator
    UpdateVertexFooter, // the update vertex stage's main
    UpdateFragment,
    CalcDepthLayersVertex,
    CalcDepthLayersFragment,
    CalcAgeLayersVertex,
    CalcAgeLayersFragment,
    RenderVertex,
    RenderVertexPoints,
    RenderVertexQuads,
    RenderFragment,
    RenderFragmentPoints,
    RenderFragmentQuads,
};

inline constexpr size_t NumLibraryTexts = 18;

// The text's name, as its marker lines show it ("Math").
std::string_view libraryTextName(LibraryText text);

// Whether the text is framed by marker lines; the layer texts are not.
bool hasMarkers(LibraryText text);

// The text, with carriage return and line feed as line ends. A marked text begins with
// "// +<Name> " padded with '-' to 79 characters and an empty line, and ends with the line
// "// -<Name> " padded the same way. Every text ends with a line end.
const std::string& libraryText(LibraryText text);

} // namespace Plm::GPU33
