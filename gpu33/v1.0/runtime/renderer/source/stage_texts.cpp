/*
 * Puts together the GLSL text of an effect's shader stages: a version line, the define that
 * selects the stage, then the source. The macros defined here are written through hashedName, so
 * the source must already carry the same hashed names. Update stages take text that
 * emitterSourceText has prefixed, while the render fragment stage takes a body from
 * renderFragmentBody, which splices in the texture tables and a main. The functions share no
 * state, and textureGlueError words the failure when the splice finds no place.
 */
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <fmt/format.h>

#include <stdexcept>

namespace GPU33 {

namespace {

constexpr std::string_view FragColorMarker = "in makeFragColor()";

std::string defineLine(std::string_view name)
{
    return "#define " + hashedName(name) + "\n";
}

void appendMapping(std::string& out, const TextureMapping& t)
{
    // Without the `L` option fmt ignores the global locale, and `f` gives finite values a decimal
    // point, so 1 is written as `1.000000`, a GLSL float literal even under a decimal comma.
    fmt::format_to(std::back_inserter(out), "mat3x2(vec2({:f}, {:f}), vec2({:f}, {:f}), vec2({:f}, {:f}))",
                   t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]);
}

} // namespace

std::string_view stageMacro(Stage stage)
{
    switch (stage) {
    case Stage::UpdateVertex: return "UPDATE_VERTEX_SHADER";
    case Stage::UpdateFragment: return "UPDATE_FRAGMENT_SHADER";
    case Stage::RenderVertex: return "RENDER_VERTEX_SHADER";
    case Stage::RenderFragment: return "RENDER_FRAGMENT_SHADER";
    case Stage::CalcDepthLayersVertex: return "CALC_DEPTH_LAYERS_VERTEX_SHADER";
    case Stage::CalcDepthLayersFragment: return "CALC_DEPTH_LAYERS_FRAGMENT_SHADER";
    case Stage::CalcAgeLayersVertex: return "CALC_AGE_LAYERS_VERTEX_SHADER";
    case Stage::CalcAgeLayersFragment: return "CALC_AGE_LAYERS_FRAGMENT_SHADER";
    }
    // Reached only with a value outside the enum; with no default label, a compiler can warn about
    // a stage that lacks its case.
    return {};
}

// The result goes through updateStageText, because GLSL wants the `#version` line ahead of this
// define.
std::string emitterSourceText(uint32_t emitterIndex, const std::string& sourceText)
{
    return "#define " + hashedName("_EMITTER_INDEX") + " " + std::to_string(emitterIndex) + "\n" + sourceText;
}

std::string updateStageText(const std::string& versionHeader, Stage stage, const std::string& emitterText)
{
    return versionHeader + "\n\n" + defineLine(stageMacro(stage)) + "\n" + emitterText;
}

std::string stageText(const std::string& versionHeader, Stage stage, const std::string& sourceText)
{
    return versionHeader + "\n\n" + defineLine(stageMacro(stage)) + sourceText;
}

std::string renderFragmentStageText(const std::string& versionHeader, bool premultipliedAlpha,
                                    const std::string& body)
{
    // The defines go above the body because the preprocessor reads downwards: an `#ifdef` met
    // before its define would drop its section.
    std::string text = versionHeader + "\n\n" + defineLine(stageMacro(Stage::RenderFragment));
    if (premultipliedAlpha) {
        text += defineLine("TEX_PREMULTIPLIED_ALPHA");
    }
    return text + body;
}

std::optional<std::string> renderFragmentBody(const std::string& sourceText, size_t textureNameCount,
                                              std::span<const TextureMapping> mappings, uint32_t textureCount,
                                              std::span<const int32_t> textureIndices)
{
    if ((!mappings.empty() && mappings.size() != textureNameCount) ||
        (!textureIndices.empty() && textureIndices.size() != textureNameCount)) {
        throw std::invalid_argument("renderFragmentBody: one texture mapping and index per texture name");
    }
    const size_t samplers = textureCount != 0 ? textureCount : textureNameCount;
    for (const int32_t index : textureIndices) {
        if (index < 0 || static_cast<size_t>(index) >= samplers) {
            throw std::invalid_argument("renderFragmentBody: a texture index outside the sampler array");
        }
    }
    const std::string sectionLine = "#ifdef " + hashedName(stageMacro(Stage::RenderFragment));
    const size_t section = sourceText.find(sectionLine);
    const size_t marker = sourceText.find(FragColorMarker);
    if (section == std::string::npos || marker == std::string::npos) {
        return std::nullopt;
    }
    // The glue goes at the first character of the section's code.
    const size_t glue = sourceText.find_first_not_of("\r\n ", section + sectionLine.size());
    // Only the first marker in the whole source counts, so one standing before the section's code
    // also ends here.
    if (glue == std::string::npos || glue > marker) {
        return std::nullopt;
    }

    // Indices take effect only together with a texture count; otherwise texture i uses sampler i.
    // With 3 names, a count of 2 and indices 0, 1, 0, the array has 2 samplers and the last case
    // pairs sampler 0 with `_mapping_[2]`.
    const bool givenIndices = textureCount != 0 && !textureIndices.empty();
    const auto sampler = [&](size_t i) { return givenIndices ? static_cast<size_t>(textureIndices[i]) : i; };
    const std::string numTextures = hashedName("_NUM_TEXTURES");
    const std::string textures = hashedName("uniTextures");

    std::string body;
    body.reserve(sourceText.size() + 512 + 160 * textureNameCount);
    body.append(sourceText, 0, glue);
    body += "\n";
    // A GLSL array constructor takes exactly as many values as its size, so the source must define
    // this macro as the number of names.
    body += "mat3x2[" + numTextures + "] _mapping_ = mat3x2[" + numTextures + "](";
    for (size_t i = 0; i < textureNameCount; ++i) {
        if (i > 0) {
            body += ", ";
        }
        appendMapping(body, mappings.empty() ? TextureMapping{} : mappings[i]);
    }
    body += ");\n";
    body += fmt::format("uniform sampler2D {}[{}];\n\n", textures, samplers);
    body.append(sourceText, glue, marker - glue);
    // GLSL needs a function declared before its call, so makeFragColor has to stand above the
    // marker that this main replaces.
    body += "void main()\n{\n";
    if (textureNameCount < 2) {
        body += fmt::format("\tmakeFragColor({}[{}], _mapping_[0]); \n", textures, textureNameCount == 1 ? sampler(0) : size_t{0});
    } else {
        // GLSL 3.30 and ES 3.00 index sampler arrays only by constant expressions, hence a case
        // per texture instead of indexing by the variable. The `u` labels call for an unsigned
        // switch value.
        body += "\tswitch (" + hashedName("vsoutTexIndex") + ")\n\t{\n";
        for (size_t i = 0; i < textureNameCount; ++i) {
            body += fmt::format("\tcase {}u: makeFragColor({}[{}], _mapping_[{}]); break; \n", i, textures, sampler(i), i);
        }
        body += "\t}\n";
    }
    body += "}\n";
    body.append(sourceText, marker + FragColorMarker.size(), std::string::npos);
    return body;
}

std::string textureGlueError(const std::string& sourceText)
{
    return "Cannot insert texture mapping info for shader: \n" + sourceText;
}

} // namespace GPU33
