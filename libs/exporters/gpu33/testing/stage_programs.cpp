/*
 * Turns an effect source into the vertex and fragment texts of its programs and has a GLSL
 * validator compile and link each pair. The source is first parsed, since the emitter count, the
 * textures and the sorting mode decide which programs there are. Minified sources pass through the
 * runtime's text functions, while plain ones get a header of macros and a replaced fragment glue.
 * Problems are recorded as test failures, so the calls belong inside a running test.
 */
#include "exporters/gpu33/testing/stage_programs.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>

namespace Gpu33Test {

namespace {

using GPU33::Stage;
using GPU33::Testing::GlslStage;

// The version line stands first because GLSL allows only white space and comments before it. A
// negative emitter means a stage of the whole effect and leaves the index macro out; emitter 2
// adds "#define _EMITTER_INDEX 2".
std::string defines(std::string_view version, Stage stage, int emitter = -1)
{
    std::string text = std::string(version) + "\n\n#define " + std::string(GPU33::stageMacro(stage)) + "\n";
    if (emitter >= 0) {
        text += "#define _EMITTER_INDEX " + std::to_string(emitter) + "\n";
    }
    return text;
}

// The texture glue as the runtime makes it, with plain names: one sampler per texture name.
std::string plainFragmentGlue(std::string source, size_t textures)
{
    const std::string section = "#ifdef RENDER_FRAGMENT_SHADER\n";
    // The samplers are declared inside the fragment section, ahead of the code that uses them and
    // out of the other stages' sight.
    source.insert(source.find(section) + section.size(),
                  "uniform sampler2D uniTextures[" + std::to_string(textures) + "];\n");
    const std::string marker = "in makeFragColor()";
    // The marker gives way to a main that calls makeFragColor with the first sampler, whatever the
    // number of textures. A source without the marker makes replace throw std::out_of_range.
    source.replace(source.find(marker), marker.size(),
                   "void main()\n{\n\tmakeFragColor(uniTextures[0], mat3x2(1.0));\n}");
    return source;
}

} // namespace

std::vector<StageProgram> stagePrograms(const std::string& source, bool minified, std::string_view version)
{
    const std::shared_ptr<GPU33::EffectSource> parsed = GPU33::EffectSource::fromText(source);
    if (!parsed) {
        // ADD_FAILURE records the failure and lets the function go on to return a value, so
        // callers simply loop over no programs.
        ADD_FAILURE() << "the reader refuses the source:\n" << source;
        return {};
    }
    const std::string header(version);
    const auto stage = [&](Stage s) {
        return minified ? GPU33::stageText(header, s, source) : defines(version, s) + source;
    };
    std::vector<StageProgram> result;
    for (size_t i = 0; i < parsed->desc().emitters.size(); ++i) {
        const int index = static_cast<int>(i);
        const auto update = [&](Stage s) {
            return minified ? GPU33::updateStageText(header, s, GPU33::emitterSourceText(index, source))
                            : defines(version, s, index) + source;
        };
        result.push_back({"update " + std::to_string(i), update(Stage::UpdateVertex), update(Stage::UpdateFragment)});
    }
    const size_t textures = parsed->textureNames().size();
    // Without textures there is nothing to render, so the update programs are the whole result and
    // the sorting mode is not looked at.
    if (textures == 0) {
        return result;
    }
    std::string fragment;
    if (minified) {
        const std::optional<std::string> body = GPU33::renderFragmentBody(source, textures, {}, 0, {});
        // A missing body fails the test, but the list is still completed with an empty body in its
        // place.
        EXPECT_TRUE(body);
        fragment = GPU33::renderFragmentStageText(header, false, body.value_or(""));
    } else {
        fragment = defines(version, Stage::RenderFragment) + plainFragmentGlue(source, textures);
    }
    result.push_back({"render", stage(Stage::RenderVertex), fragment});
    const uint32_t sorting = parsed->desc().sortingMode;
    // The modes not named here add no layer program. Two emitters, one texture and mode 5 give
    // four programs: two updates, render and age layers.
    if (sorting == 1 || sorting == 4) {
        result.push_back({"depth layers", stage(Stage::CalcDepthLayersVertex), stage(Stage::CalcDepthLayersFragment)});
    } else if (sorting == 5 || sorting == 6) {
        result.push_back({"age layers", stage(Stage::CalcAgeLayersVertex), stage(Stage::CalcAgeLayersFragment)});
    }
    return result;
}

void expectStagesCompileAndLink(const std::string& source, bool minified)
{
    for (const std::string_view version : GPU33::Testing::GlslVersions) {
        for (const StageProgram& program : stagePrograms(source, minified, version)) {
            const GPU33::Testing::GlslCheck check =
                GPU33::Testing::linkGlsl({GlslStage{"vert", program.vertex}, GlslStage{"frag", program.fragment}});
            EXPECT_TRUE(check.compiled) << (minified ? "minified " : "unminified ") << version << ", "
                                        << program.name << ":\n"
                                        << check.log << "\n"
                                        << program.vertex;
        }
    }
}

void expectEveryStageCompilesAndLinks(Plm::System& effect)
{
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(effect);
    for (const bool minified : {false, true}) {
        std::ostringstream source;
        // Both flags are the opposite of minified: the first pass neither minifies nor cleans the
        // text, the second does both. One compile serves the two passes.
        Plm::GPU33::writeEffectSource(source, *compiler, !minified, !minified);
        expectStagesCompileAndLink(source.str(), minified);
    }
}

} // namespace Gpu33Test
