/*
 * Checks how one effect source becomes the GLSL text of single shader stages. Small defines placed
 * in front of the source select a stage section, an emitter or premultiplied alpha, while the
 * render fragment section first gets its texture glue from renderFragmentBody and only then its
 * defines from renderFragmentStageText. The string tests compare whole texts, so line breaks and
 * trailing spaces count, and they build macro and uniform names through hashedId because a
 * minified source carries the hashed forms. The last test runs a minified effect through the same
 * path and has the resulting stage pairs compiled and linked.
 */
#include "gpu33/v1.0/runtime/renderer/source/stage_texts.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_samples.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using namespace GPU33;

const std::string Header = "#version 330 core";
// The mapping expected for a texture when no mappings are passed. The three vec2 are matrix
// columns: the x axis, the y axis and the offset that the 1.0 in vec3(uv, 1.0) picks up.
const std::string Identity =
    "mat3x2(vec2(1.000000, 0.000000), vec2(0.000000, 1.000000), vec2(0.000000, 0.000000))";

std::string hashedId(std::string_view name)
{
    return hashedName(name);
}

// A minified source's render fragment section around its code "B".
std::string fragmentSource()
{
    // The glue is expected directly before "B", after the blank line, and the text "in
    // makeFragColor()" gives way to main while the line break behind it stays.
    return "A\n#ifdef " + hashedId("RENDER_FRAGMENT_SHADER")
           + "\n\nB\nin makeFragColor()\n#endif // RENDER_FRAGMENT_SHADER\n";
}

// The body of fragmentSource with the glue lines in place of the marker's main.
std::string expectedBody(const std::string& mappings, const std::string& samplers, const std::string& main)
{
    // The mapping array takes its size from a macro that the effect source has to define, whereas
    // the sampler array gets a literal number.
    const std::string n = hashedId("_NUM_TEXTURES");
    return "A\n#ifdef " + hashedId("RENDER_FRAGMENT_SHADER") + "\n\n" + "\n" + "mat3x2[" + n + "] _mapping_ = mat3x2["
           + n + "](" + mappings + ");\n" + "uniform sampler2D " + hashedId("uniTextures") + "[" + samplers + "];\n\n"
           + "B\n" + "void main()\n{\n" + main + "}\n" + "\n#endif // RENDER_FRAGMENT_SHADER\n";
}

// Sampler and mapping are separate arguments because given sampler indices redirect only the
// sampler; the mapping keeps following the texture's own number.
std::string call(const std::string& sampler, const std::string& mapping)
{
    return "makeFragColor(" + hashedId("uniTextures") + "[" + sampler + "], _mapping_[" + mapping + "]); ";
}

TEST(StageTexts, StageMacros)
{
    // stageMacro gives the plain names; the defines expected in the next test carry their hashed
    // forms.
    EXPECT_EQ(stageMacro(Stage::UpdateVertex), "UPDATE_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::UpdateFragment), "UPDATE_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::RenderVertex), "RENDER_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::RenderFragment), "RENDER_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcDepthLayersVertex), "CALC_DEPTH_LAYERS_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcDepthLayersFragment), "CALC_DEPTH_LAYERS_FRAGMENT_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcAgeLayersVertex), "CALC_AGE_LAYERS_VERTEX_SHADER");
    EXPECT_EQ(stageMacro(Stage::CalcAgeLayersFragment), "CALC_AGE_LAYERS_FRAGMENT_SHADER");
}

TEST(StageTexts, Defines)
{
    // The emitter define has no version header of its own. Its result is passed on as the text of
    // updateStageText, which puts the header first, as GLSL demands of #version.
    EXPECT_EQ(emitterSourceText(2, "S"), "#define " + hashedId("_EMITTER_INDEX") + " 2\nS");
    // Update stages expect an empty line between the define and the text, while the stageText
    // cases below expect a single line break.
    EXPECT_EQ(updateStageText(Header, Stage::UpdateVertex, "T"),
              Header + "\n\n#define " + hashedId("UPDATE_VERTEX_SHADER") + "\n\nT");
    EXPECT_EQ(updateStageText(Header, Stage::UpdateFragment, "T"),
              Header + "\n\n#define " + hashedId("UPDATE_FRAGMENT_SHADER") + "\n\nT");
    EXPECT_EQ(stageText(Header, Stage::CalcDepthLayersVertex, "S"),
              Header + "\n\n#define " + hashedId("CALC_DEPTH_LAYERS_VERTEX_SHADER") + "\nS");
    EXPECT_EQ(stageText(Header, Stage::RenderVertex, "S"),
              Header + "\n\n#define " + hashedId("RENDER_VERTEX_SHADER") + "\nS");
    EXPECT_EQ(renderFragmentStageText(Header, false, "B"),
              Header + "\n\n#define " + hashedId("RENDER_FRAGMENT_SHADER") + "\nB");
    EXPECT_EQ(renderFragmentStageText(Header, true, "B"), Header + "\n\n#define " + hashedId("RENDER_FRAGMENT_SHADER")
                                                              + "\n#define " + hashedId("TEX_PREMULTIPLIED_ALPHA")
                                                              + "\nB");
}

TEST(StageTexts, FragmentBodyWithOneTexture)
{
    // A single texture is sampled by a direct call without a switch, so vsoutTexIndex is not read.
    // A sampler count of 0 with no indices makes the array as long as the number of textures, here
    // 1.
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, {}, 0, {}),
              expectedBody(Identity, "1", "\t" + call("0", "0") + "\n"));
}

TEST(StageTexts, FragmentBodyWithTwoTextures)
{
    // The labels carry the u suffix to match the uint type with which the effect declares
    // vsoutTexIndex.
    const std::string cases = "\tswitch (" + hashedId("vsoutTexIndex") + ")\n\t{\n" + "\tcase 0u: " + call("0", "0")
                              + "break; \n" + "\tcase 1u: " + call("1", "1") + "break; \n" + "\t}\n";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 2, {}, 0, {}), expectedBody(Identity + ", " + Identity, "2", cases));
}

TEST(StageTexts, FragmentBodyWithGivenSamplers)
{
    // Entry i names the sampler for texture i: texture 0 reads sampler 2 with mapping 0, and
    // texture 1 reads sampler 0 with mapping 1. The array length is then the passed count 3, not
    // the two textures.
    const std::vector<int32_t> indices = {2, 0};
    const std::string cases = "\tswitch (" + hashedId("vsoutTexIndex") + ")\n\t{\n" + "\tcase 0u: " + call("2", "0")
                              + "break; \n" + "\tcase 1u: " + call("0", "1") + "break; \n" + "\t}\n";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 2, {}, 3, indices), expectedBody(Identity + ", " + Identity, "3", cases));
    // With one texture its given sampler is the one sampled.
    const std::vector<int32_t> one = {1};
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, {}, 2, one), expectedBody(Identity, "2", "\t" + call("1", "0") + "\n"));
}

TEST(StageTexts, FragmentBodyMappings)
{
    // The six numbers are written column by column, scale 0.5 on both axes and then the offset, so
    // uv (1, 1) maps to (0.75, 0.625).
    const std::vector<TextureMapping> mappings = {{{0.5f, 0, 0, 0.5f, 0.25f, 0.125f}}};
    const std::string mapping = "mat3x2(vec2(0.500000, 0.000000), vec2(0.000000, 0.500000), vec2(0.250000, 0.125000))";
    EXPECT_EQ(renderFragmentBody(fragmentSource(), 1, mappings, 0, {}),
              expectedBody(mapping, "1", "\t" + call("0", "0") + "\n"));

    // A decimal comma in the program's locale changes nothing.
    const Testing::CommaDecimalLocale commaLocale;
    // The body has to be built while commaLocale is alive. A number printed as 0,500000 would read
    // as two arguments inside vec2.
    const std::optional<std::string> body = renderFragmentBody(fragmentSource(), 1, mappings, 0, {});
    EXPECT_EQ(body, expectedBody(mapping, "1", "\t" + call("0", "0") + "\n"));
}

TEST(StageTexts, NoPlaceForTheGlue)
{
    const std::string section = "#ifdef " + hashedId("RENDER_FRAGMENT_SHADER");
    // Each source lacks something the glue needs. The marker counts only when it follows the
    // section's opening line, and the section is found by its hashed macro name, hence the third
    // and last cases.
    const std::string cases[] = {
        "void main() { }\nin makeFragColor()\n",           // no section
        section + "\nvoid main() { }\n",                   // no marker
        "in makeFragColor()\n" + section + "\nx\n",        // the marker before the section
        section + " \n\r\n  ",                             // nothing after the section's line
        "#ifdef RENDER_FRAGMENT_SHADER\nx\nin makeFragColor()\n", // the plain macro name
    };
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        // A source without a place for the glue gives an empty optional rather than an exception,
        // so callers must test the result before using it.
        EXPECT_FALSE(renderFragmentBody(source, 1, {}, 0, {}));
    }
    EXPECT_EQ(textureGlueError("S"), "Cannot insert texture mapping info for shader: \nS");
}

TEST(StageTexts, GlueArgumentsPerTexture)
{
    // Empty lists mean defaults, but a list that is given must have one entry per texture; one
    // entry for two textures throws. Indices must also lie below the sampler count, so 3 is
    // rejected when the count is 3.
    const std::vector<TextureMapping> oneMapping(1);
    const std::vector<int32_t> oneIndex = {0};
    const std::vector<int32_t> outside = {0, 3};
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, oneMapping, 0, {}), std::invalid_argument);
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, {}, 2, oneIndex), std::invalid_argument);
    EXPECT_THROW(renderFragmentBody(fragmentSource(), 2, {}, 3, outside), std::invalid_argument);
}

// A small effect source with the sections of every stage, minified as the exporter does it.
const char* const EffectBody = R"(precision highp float;
precision highp int;
#define _NUM_TEXTURES 2u
#if defined(UPDATE_VERTEX_SHADER) || defined(RENDER_VERTEX_SHADER)
uniform float uniDt;
#endif
#ifdef UPDATE_VERTEX_SHADER
#if (_EMITTER_INDEX == 0)
float emitterScale() { return 1.0; }
#elif (_EMITTER_INDEX == 1)
float emitterScale() { return 2.0; }
#endif
out float vsoutAge;
void main() { vsoutAge = uniDt * emitterScale(); gl_Position = vec4(0.0); }
#endif
#ifdef UPDATE_FRAGMENT_SHADER
out vec4 fragOut;
void main() { fragOut = vec4(0.0); }
#endif
#ifdef RENDER_VERTEX_SHADER
flat out uint vsoutTexIndex;
out vec2 vsoutUv;
void main() { vsoutTexIndex = uint(gl_VertexID) % 2u; vsoutUv = vec2(0.5); gl_Position = vec4(uniDt); }
#endif //RENDER_VERTEX_SHADER
#ifdef RENDER_FRAGMENT_SHADER
flat in uint vsoutTexIndex;
in vec2 vsoutUv;
out vec4 fragColor;
void makeFragColor(sampler2D tex, mat3x2 mapping)
{
    vec4 c = texture(tex, mapping * vec3(vsoutUv, 1.0));
#ifdef TEX_PREMULTIPLIED_ALPHA
    c.rgb *= c.a;
#endif
    fragColor = c;
}
in makeFragColor()
#endif // RENDER_FRAGMENT_SHADER
)";

TEST(StageTexts, StagesOfAMinifiedSourceCompile)
{
    // Minifying has to leave the marker line findable and turn the macro names into the same
    // hashes that the stage defines use, otherwise no section would be selected.
    const std::string source = Testing::minifyAsExporter(EffectBody);
    // Swapped samplers make the generated switch differ from the default order, and the count 2
    // agrees with the two textures the effect defines.
    const std::vector<int32_t> indices = {1, 0};
    const std::optional<std::string> body = renderFragmentBody(source, 2, {}, 2, indices);
    // Stops the test here when there is no body, since *body is dereferenced further down.
    ASSERT_TRUE(body) << source;

    using Testing::GlslCheck;
    for (std::string_view versionLine : Testing::GlslVersions) {
        SCOPED_TRACE(versionLine);
        const std::string version(versionLine);
        // Emitters 0 and 1 select the two branches that define emitterScale; another index would
        // leave the function undefined and the vertex stage could not compile.
        for (uint32_t emitter = 0; emitter < 2; ++emitter) {
            const std::string emitterText = emitterSourceText(emitter, source);
            const GlslCheck check = Testing::linkGlsl(
                {{"vert", updateStageText(version, Stage::UpdateVertex, emitterText)},
                 {"frag", updateStageText(version, Stage::UpdateFragment, emitterText)}});
            EXPECT_TRUE(check.compiled) << check.log;
        }
        for (const bool premultiplied : {false, true}) {
            // The vertex stage can use the source without glue, because the marker line, which is
            // not valid GLSL, sits in the fragment section that the preprocessor skips there. The
            // two passes compile makeFragColor with and without its multiplication by alpha.
            const GlslCheck check = Testing::linkGlsl({{"vert", stageText(version, Stage::RenderVertex, source)},
                                                       {"frag", renderFragmentStageText(version, premultiplied, *body)}});
            EXPECT_TRUE(check.compiled) << check.log << *body;
        }
    }
}

} // namespace
