#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace GPU33 {

// The shader stages of an effect source; each stage's section is selected by its macro.
enum class Stage {
    UpdateVertex,
    UpdateFragment,
    RenderVertex,
    RenderFragment,
    CalcDepthLayersVertex,
    CalcDepthLayersFragment,
    CalcAgeLayersVertex,
    CalcAgeLayersFragment,
};

// The plain name of the macro that selects the stage ("UPDATE_VERTEX_SHADER", ...).
std::string_view stageMacro(Stage stage);

// A transform of texture coordinates: the columns (m0, m1), (m2, m3), (m4, m5) of a GLSL mat3x2.
struct TextureMapping {
    float m[6] = {1, 0, 0, 1, 0, 0};
};

// The effect source with the emitter's index defined, for its update stages.
std::string emitterSourceText(uint32_t emitterIndex, const std::string& sourceText);

// An update stage: the version line, the stage's define and the emitter's source text.
std::string updateStageText(const std::string& versionHeader, Stage stage, const std::string& emitterText);

// A stage compiled from the whole source (render vertex, depth and age layers): the version line,
// the stage's define and the source text.
std::string stageText(const std::string& versionHeader, Stage stage, const std::string& sourceText);

// The render fragment stage: the version line, its define, the premultiplied-alpha define when
// asked for, and the body made by renderFragmentBody.
std::string renderFragmentStageText(const std::string& versionHeader, bool premultipliedAlpha,
                                    const std::string& body);

// The texture glue of the render fragment stage put into the source: after the stage's "#ifdef"
// line the table of texture mappings (one per texture name, the identity when none are given)
// and the sampler array, and in place of the marker "in makeFragColor()" a main that samples
// the particle's texture. `textureCount` (0 for the number of names) sizes the sampler array;
// `textureIndices` (empty for 0, 1, ...) names the sampler of each texture. Empty when the
// source has no render fragment section or no marker after it. Throws std::invalid_argument
// when mappings or indices are given but not one per texture name, or an index is outside the
// sampler array.
std::optional<std::string> renderFragmentBody(const std::string& sourceText, size_t textureNameCount,
                                              std::span<const TextureMapping> mappings, uint32_t textureCount,
                                              std::span<const int32_t> textureIndices);

// The error when the texture glue has no place in the source.
std::string textureGlueError(const std::string& sourceText);

} // namespace GPU33
