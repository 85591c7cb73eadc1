// The whole effect source: the description lines, the sections of the body and their order, the
// clean-up and the minification, read back by the runtime's reader.
#include "exporters/gpu33/tests/gpu33_effects.h"
#include "exporters/gpu33/tests/source/sample_effects.h"

#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/term/block_term_path.h"
#include "particle_layout_model/effect/system.h"

#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/comma_locale.h"

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <locale>

namespace {

using namespace Plm;
using Gpu33Test::add;

// The rule that closes a section of the body, compared character for character: a newline, the
// slashes with their space, 76 dashes and two newlines make 82 characters.
const std::string Separator = "\n// " + std::string(76, '-') + "\n\n";

// Counts occurrences that do not overlap, as the search resumes behind each match. The part must
// not be empty, or the search would not advance.
size_t count(const std::string& text, const std::string& part)
{
    size_t result = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++result;
    }
    return result;
}

// Writes the builder's effect to text in several forms and searches it for exact pieces. Each call
// writes the effect as it stands, so a test can add emitters or settings and compare the text
// before and after.
struct EffectSourceText : testing::Test {
    Emitter& emitter(const std::string& name, uint32_t capacity)
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        return result;
    }

    // Gives the emitter something to draw. Emitters without such a block are still laid out and
    // updated.
    static BlockConstructQuads& quads(Emitter& e, const std::string& texture = "default.png")
    {
        auto& block = add<BlockConstructQuads>(e);
        block.setTexture(texture);
        return block;
    }

    // The first flag switches minification off, the second the clean-up. With both set the text
    // keeps its comments, names and blank lines, which most searches here rely on.
    std::string plain() { return Gpu33Test::effectSource(builder.effect(), true, true); }
    std::string minified() { return Gpu33Test::effectSource(builder.effect(), false, false); }

    // The two description lines.
    std::string header()
    {
        // The inner search finds the end of the first line and the outer one the end of the
        // second; the added 1 keeps that newline in the result.
        const std::string text = plain();
        return text.substr(0, text.find('\n', text.find('\n') + 1) + 1);
    }

    PlmTest::EffectBuilder builder;
};

TEST_F(EffectSourceText, TwoStandaloneEmitters)
{
    builder.effect().setPresimFpsOverride(30.0f);
    auto& offset = add<BlockParamUserTyped<glm::vec2>>(emitter("first", 100));
    offset.setInitExternal(false);
    emitter("second", 50);
    const std::string text = plain();
    // A match at position 0 means the text starts with the string. After the settings come 28;31
    // for the particle image and 2;1 for the activity image, then the number of emitters. The
    // first emitter follows with its row 1, state offset 4, root mark 1 and capacity 100.
    EXPECT_EQ(text.rfind("//DESC 2;-1;0.0;30.0;0;1;0;28;31;2;1;2;1;4;1;100;", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("\n#define PDI_WIDTH 28u\n"), std::string::npos);
    EXPECT_NE(text.find("\n#define MAX_EMITTERS 2u\n"), std::string::npos);
    // Turns a particle number into a word address. The first emitter starts at row 1, word 28, the
    // second at row 23, word 23 * 28 = 644. Particle 103 is the second emitter's fourth, at 644 +
    // 3 * 4 = 656.
    EXPECT_NE(text.find("\nuvec2 initPdiPtr(uint globPartIndex)\n{\n"
                        "\tif (globPartIndex < 100u) { \n"
                        "\t\t_pdiPtr = 28u + (globPartIndex - 0u) * 6u; \n"
                        "\t\treturn uvec2(0u, 3u); \n"
                        "\t} \n"
                        "\telse { \n"
                        "\t\t_pdiPtr = 644u + (globPartIndex - 100u) * 4u; \n"
                        "\t\treturn uvec2(1u, 3u); \n"
                        "\t} \n"
                        "}\n\n"),
              std::string::npos);
    // Each emitter's code sits in its own branch of the preprocessor, and its base turns local
    // particle numbers into global ones: 0 for the first, 100 for the second.
    EXPECT_NE(text.find("\n#if (_EMITTER_INDEX == 0) // first\n\n#define _EMITTER_GLOB_PART_INDEX_BASE 0u\n\n"
                        "void setupTargetActivity()"),
              std::string::npos);
    EXPECT_NE(text.find("\n#elif (_EMITTER_INDEX == 1) // second\n\n#define _EMITTER_GLOB_PART_INDEX_BASE 100u\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find("#define _EMITTER_WITH_ATTACH"), std::string::npos);
}

TEST_F(EffectSourceText, OneEmitterFindsItsRecordWithoutBranches)
{
    emitter("only", 10);
    // 4 state words and 10 records of 4 words make 44, which gives rows 6 wide, so the records
    // start at word 6. With one emitter there is nothing to choose between.
    EXPECT_NE(plain().find("uvec2 initPdiPtr(uint globPartIndex)\n{\n\t_pdiPtr = 6u + globPartIndex * 4u;\n"
                           "\treturn uvec2(0u, 3u); \n}\n\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, SettingsOfTheDescriptionLine)
{
    struct Case {
        std::function<void(System&)> set;
        std::string start;
    };
    // Without a fixed rate the second field is -1. A fixed seed adds a field: its mark turns from
    // 0 to 1 and the seed follows, which moves all later fields by one, so a reader has to look at
    // the mark first.
    const Case cases[] = {
        {[](System&) {}, "//DESC 2;-1;0.0;10.0;0;1;"},
        {[](System& s) {
             s.setFixedFpsOverride(true);
             s.setFpsOverride(60.0f);
         },
         "//DESC 2;60;0.0;10.0;0;1;"},
        {[](System& s) {
             s.setFixedFpsOverride(true);
             s.setFpsOverride(29.97f);
             s.setPresimTimeOverride(1.25f);
         },
         "//DESC 2;29.97;1.25;10.0;0;1;"},
        {[](System& s) {
             s.setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
             s.setFixedSeedOverride(1234567u);
         },
         "//DESC 2;-1;0.0;10.0;1;1234567;1;"},
    };
    for (const Case& c : cases) {
        PlmTest::EffectBuilder fresh;
        Gpu33Test::addEmitter(fresh);
        c.set(fresh.effect());
        const std::string text = Gpu33Test::effectSource(fresh.effect(), true, true);
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 80);
    }
}

TEST_F(EffectSourceText, TexturesLine)
{
    Emitter& e = emitter("e", 10);
    // The line is written even without textures, because the two description lines are found by
    // their position. Its trailing space stays.
    EXPECT_NE(header().find("\n//TEXTURES \n"), std::string::npos);
    EXPECT_NE(plain().find("\n//TEXTURES \n\n"), std::string::npos);
    quads(e, "sparks/a.png");
    quads(emitter("f", 10), "b.png");
    // Textures are listed in the order of the emitters, joined by semicolons, and their number is
    // repeated as a define for the shaders.
    EXPECT_NE(plain().find("\n//TEXTURES sparks/a.png;b.png\n\nprecision highp float;\n"), std::string::npos);
    EXPECT_NE(plain().find("\n#define _NUM_TEXTURES 2u\n"), std::string::npos);
}

TEST_F(EffectSourceText, AgeSortingEndsTheLineWithTheMaximumAge)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    emitter("old", 10).setSorting(ParticlesSorting::OlderFirst);
    const std::string line = header();
    // The expected piece is 8 characters long and has to stand right before the newline of the
    // first line: the mode 6, then the greatest age.
    EXPECT_EQ(line.substr(line.find("\n") - 8, 8), ";6;10.0;") << line;
    EXPECT_NE(plain().find("#ifdef CALC_AGE_LAYERS_VERTEX_SHADER\n\n"), std::string::npos);
    EXPECT_NE(plain().find("#ifdef CALC_AGE_LAYERS_FRAGMENT_SHADER\n\n"), std::string::npos);
    // The newline in the search matters: the condition around the shared vertex code names this
    // macro whatever the sorting, but followed by a bracket.
    EXPECT_EQ(plain().find("CALC_DEPTH_LAYERS_VERTEX_SHADER\n"), std::string::npos);
}

TEST_F(EffectSourceText, SectionsAreSeparatedAndTheBodyEndsWithTheRenderFragment)
{
    emitter("e", 10);
    const std::string text = plain();
    EXPECT_EQ(Separator.size(), 82u);
    // The count includes the separator at the end of the text and both of those around the empty
    // layers part.
    EXPECT_EQ(count(text, Separator), 5u);
    const std::string end = "\n#endif // RENDER_FRAGMENT_SHADER\n" + Separator;
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_NE(text.find("\nin makeFragColor()\n\n#endif // RENDER_FRAGMENT_SHADER\n"), std::string::npos);
    // Without layers their part is empty: two separators meet.
    EXPECT_NE(text.find("#endif\n\n" + Separator + Separator + "#ifdef RENDER_VERTEX_SHADER\n\n"), std::string::npos);
    // The stages in their order.
    std::vector<size_t> places;
    // Each text is the opening or closing line of a stage, long enough not to match the shared
    // condition, which names several stages at once.
    for (const char* stage : {"#if defined(UPDATE_VERTEX_SHADER) || defined(RENDER_VERTEX_SHADER) || "
                              "defined(CALC_DEPTH_LAYERS_VERTEX_SHADER) || defined(CALC_AGE_LAYERS_VERTEX_SHADER)\n\n",
                              "#ifdef UPDATE_VERTEX_SHADER\n\n", "#endif //PARTICLE_UPDATE_VERTEX_SHADER\n",
                              "#ifdef UPDATE_FRAGMENT_SHADER\n\n", "#ifdef RENDER_VERTEX_SHADER\n\n",
                              "\n#endif //RENDER_VERTEX_SHADER\n\n#ifdef RENDER_FRAGMENT_SHADER\n\n"}) {
        places.push_back(text.find(stage));
        // A missing stage has to be reported here: npos is the greatest position, so a missing
        // last stage would still look sorted below.
        EXPECT_NE(places.back(), std::string::npos) << stage;
    }
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
}

TEST_F(EffectSourceText, DescriptionLinesAreNeverMinified)
{
    quads(emitter("e", 10));
    const std::string plainText = plain();
    const std::string minifiedText = minified();
    // The first blank line ends the description. Everything up to and including it must be the
    // same in both texts, since the runtime reads its numbers and names from there.
    const size_t body = plainText.find("\n\n") + 2;
    EXPECT_EQ(minifiedText.substr(0, body), plainText.substr(0, body));
    EXPECT_LT(minifiedText.size(), plainText.size() / 2);
    // The marker of the runtime's texture glue survives.
    EXPECT_NE(minifiedText.find("in makeFragColor()"), std::string::npos);
}

TEST_F(EffectSourceText, CleanUpRemovesCommentsUnusedFunctionsAndBlankRuns)
{
    quads(emitter("e", 10));
    const std::string uncleaned = plain();
    const std::string cleaned = Gpu33Test::effectSource(builder.effect(), true, false);
    // Shows that the uncleaned text holds what the clean-up should remove; without this the
    // searches below would pass on a text that never had it.
    EXPECT_NE(uncleaned.find("_Math_randv2"), std::string::npos);
    EXPECT_NE(uncleaned.find("\n\n\n"), std::string::npos);
    // The description lines begin with slashes themselves, so only the body behind them is
    // searched for comments.
    const std::string body = cleaned.substr(cleaned.find("\n\n") + 2);
    EXPECT_EQ(body.find("//"), std::string::npos);
    EXPECT_EQ(body.find("_Math_randv2"), std::string::npos);
    EXPECT_EQ(body.find("\n\n\n"), std::string::npos);
    // What the stages call stays.
    EXPECT_NE(body.find("uvec2 initPdiPtr(uint globPartIndex)"), std::string::npos);
    // Guards against a clean-up that removes too much: these functions are reached from the
    // stages.
    EXPECT_NE(body.find("void makeFragColor("), std::string::npos);
}

TEST_F(EffectSourceText, ParticleIndexByVertexNumberOrFromTheIndexBuffer)
{
    quads(emitter("points", 10));
    // With points alone there is one vertex per particle, so the vertex number is the particle
    // number.
    EXPECT_NE(plain().find("uvec2 particleIndex()\n{\n\treturn uvec2(uint(gl_VertexID) / 1u, uint(gl_VertexID) % 1u);\n}"),
              std::string::npos);

    // Rectangles are no points; an emitter that draws nothing still numbers its particles.
    quads(emitter("rects", 100)).setSizeType(BlockConstructQuads::EnumSizeType::Rect);
    // As soon as one emitter draws rectangles, the quads of the first take 6 vertices as well: 60,
    // then 600, then one for each of the 20 hidden particles. Vertex 67 is local 7 of the second
    // emitter, which gives particle 10 + 7 / 6 = 11 and corner 1. Vertex 665 gives particle 115.
    emitter("hidden", 20);
    EXPECT_NE(plain().find("uvec2 particleIndex()\n{\n"
                           "\tif (uint(gl_VertexID) < 60u) {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 0u;\n"
                           "\t\treturn uvec2(0u + localIndex / 6u, localIndex % 6u);\n\t}\n"
                           "\telse if (uint(gl_VertexID) < 660u) {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 60u;\n"
                           "\t\treturn uvec2(10u + localIndex / 6u, localIndex % 6u);\n\t}\n"
                           "\telse {\n"
                           "\t\tuint localIndex = uint(gl_VertexID) - 660u;\n"
                           "\t\treturn uvec2(110u + localIndex / 1u, localIndex % 1u);\n\t}\n"
                           "}"),
              std::string::npos)
        << plain();

    // Sorting by depth draws particles in another order than their numbers, so the index comes
    // from a buffer: the particle in the upper 24 bits, the vertex in the lower 8. The value 2819
    // is 11 * 256 + 3, vertex 3 of particle 11.
    builder.effect().setSortingOverride(SystemSorting::DepthCorrect);
    const std::string sorted = plain();
    EXPECT_NE(sorted.find("uniform uint uniUpdateProcessDelay;\n\n\n\nin uint inPartIndex;\n\nuvec2 particleIndex()\n{\n"
                          "\treturn uvec2(inPartIndex >> 8, inPartIndex & 0xFFu);\n}\n\n"),
              std::string::npos);
    // Two bits of the particle's flags are compared with the delay, and the vertex is dropped
    // before any emitter's construction runs.
    EXPECT_NE(sorted.find("\n\tif (((flags >> 2u) & 3u) < uniUpdateProcessDelay)\n\t{\n\t\tdiscardVertex();\n"
                          "\t\treturn;\n\t}\n\tif (emitterIndex < 1u)\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, EmittersThatDrawNothingNumberOneVertexEach)
{
    // Neither emitter has a constructor, yet each particle counts as one vertex, which keeps the
    // divisor at 1 instead of 0. As both use the same number, no branch is needed.
    emitter("a", 10);
    emitter("b", 20);
    EXPECT_NE(plain().find("\treturn uvec2(uint(gl_VertexID) / 1u, uint(gl_VertexID) % 1u);\n"), std::string::npos);
}

TEST_F(EffectSourceText, RenderMainCallsEachEmittersConstruction)
{
    quads(emitter("a", 10));
    // This emitter draws nothing, but it has a construction function too, so the last branch needs
    // no test.
    emitter("b", 20);
    // A dispatch by halves, not a switch, which Mesa nests a level per case.
    EXPECT_NE(plain().find("\tif (emitterIndex < 1u)\n"
                           "\t\temitter0Construction(globPartIndex, vertexIndex);\n"
                           "\telse \n"
                           "\t\temitter1Construction(globPartIndex, vertexIndex);\n"
                           "}\n\n#endif //RENDER_VERTEX_SHADER\n"),
              std::string::npos)
        << plain();
}

TEST_F(EffectSourceText, WhatTheBlocksNeedIsDeclaredOnlyWhenUsed)
{
    Emitter& e = emitter("e", 10);
    // Taken before the blocks are added, so the same emitter serves as the counterexample for the
    // searches below.
    const std::string without = plain();
    EXPECT_EQ(without.find("uniSystemTime"), std::string::npos);
    EXPECT_EQ(without.find("struct IntersectTree_Node"), std::string::npos);

    add<BlockTermPath>(e);
    auto& time = add<BlockGlobSystemTime>(e);
    auto& size = add<BlockConstructQuads>(e);
    // The size has to come from outside the block for the connected time to reach the construction
    // code. The single float is then widened to both components of the size.
    size.setSizeExternal(true);
    e.connectBlocks(time, BlockGlobSystemTime::OutputKey, size, BlockConstructQuads::SizeKey);
    const std::string with = plain();
    EXPECT_NE(with.find("// +<IntersectTree> "), std::string::npos);
    // The update shader and, for a constructor that reads it, the render shader.
    EXPECT_EQ(count(with, "uniform float uniSystemTime;\n\n"), 2u);
    EXPECT_NE(with.find("vec2(uniSystemTime, uniSystemTime)"), std::string::npos);
}

TEST_F(EffectSourceText, AttachingEmittersAreMarked)
{
    Emitter& child = emitter("child", 2);
    // The child is compiled first and has index 0; the define appears in the parent's branch,
    // index 1, as the parent is the one that attaches.
    child.setStandalone(false);
    Gpu33Test::attach(emitter("parent", 3), child);
    EXPECT_NE(plain().find("#elif (_EMITTER_INDEX == 1) // parent\n\n#define _EMITTER_WITH_ATTACH\n\n"),
              std::string::npos);
}

TEST_F(EffectSourceText, AnEmittersNameStaysInItsComment)
{
    // The name is written behind slashes, which hold only to the end of the line. A kept line
    // break would turn the rest of the name into GLSL, so each break becomes a space.
    emitter("two\nlines\r", 10);
    const std::string text = plain();
    EXPECT_NE(text.find("#if (_EMITTER_INDEX == 0) // two lines \n\n"), std::string::npos);
}

TEST_F(EffectSourceText, NumbersAreClassicWhateverTheGlobalLocale)
{
    // The values are chosen to show a locale's marks: fractions for the decimal sign, and numbers
    // of four digits or more for grouping.
    builder.effect().setFixedFpsOverride(true);
    builder.effect().setFpsOverride(29.97f);
    builder.effect().setSeedTypeOverride(Ps::EnumSystemSeedType::Fixed);
    builder.effect().setFixedSeedOverride(1234567u);
    auto& speed = add<BlockGlobParamTyped<float>>(emitter("e", 2000));
    speed.setName(std::string("speed"));
    speed.setDefaultValue(1234.5f);
    quads(emitter("f", 1500));
    // Both texts are written before the comma locale is set, so they serve as the reference for
    // the two written under it.
    const std::string expected = plain();
    const std::string expectedMinified = minified();
    ::GPU33::Testing::CommaDecimalLocale comma;
    const std::string before = std::locale().name();
    EXPECT_EQ(plain(), expected);
    EXPECT_EQ(minified(), expectedMinified);
    // The global locale is the caller's throughout.
    EXPECT_EQ(std::locale().name(), before);
    // The name alone may not tell two locales apart, so the decimal sign is checked as well:
    // writing must not leave the classic locale behind.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
}

// Writes an effect, parses the text with the runtime's reader and compares each field with the
// exporter's own records. A change to the order or number of fields on one side only shows up
// here.
TEST_F(EffectSourceText, TheReaderReadsBackEveryNumber)
{
    builder.effect().setSortingOverride(SystemSorting::PerEmitter);
    builder.effect().setBlendingOverride(SystemBlending::PerEmitter);
    builder.effect().setPresimTimeOverride(2.5f);
    Gpu33Test::sampleEffects().at(2).make(builder);
    // Added after the sample so that it is the last emitter sorted by age, which fixes the mode at
    // 5.
    Emitter& sorted = emitter("sorted", 7);
    sorted.setSorting(ParticlesSorting::YoungerFirst);
    sorted.setMaterial(Ps::EnumMaterial::Multiply);
    quads(sorted);
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    // A second set of records made from the same compiler and flags as the written text, so both
    // must lay the effect out alike.
    const Plm::GPU33::EffectSourceBuilder layout(*compiler, true, true);
    std::ostringstream out;
    Plm::GPU33::writeEffectSource(out, *compiler, true, true);
    const std::shared_ptr<::GPU33::EffectSource> source = ::GPU33::EffectSource::fromText(out.str());
    ASSERT_TRUE(source);
    const ::GPU33::EffectDesc& desc = source->desc();
    // -1 is read back as the mark of an effect without a fixed rate.
    EXPECT_EQ(desc.fixedUpdateRate, -1);
    EXPECT_EQ(desc.presimTime, 2.5f);
    EXPECT_EQ(desc.presimRate, 10.0f);
    EXPECT_FALSE(desc.hasFixedSeed);
    EXPECT_EQ(desc.pointSprites, layout.renderAsPoints());
    EXPECT_EQ(desc.globalStateRotation, layout.wideEffectState());
    EXPECT_EQ(desc.particleDataWidth, static_cast<int32_t>(layout.pdiWidth()));
    EXPECT_EQ(desc.particleDataHeight, static_cast<int32_t>(layout.pdiHeight()));
    EXPECT_EQ(desc.activityImageWidth, static_cast<int32_t>(layout.activityWidth()));
    EXPECT_EQ(desc.activityImageHeight, static_cast<int32_t>(layout.activityHeight()));
    EXPECT_EQ(desc.sortingMode, 5u);
    EXPECT_EQ(desc.maxSortingAge, builder.effect().maxAgeSorting());
    ASSERT_EQ(desc.emitters.size(), layout.numWriters());
    for (uint32_t i = 0; i < layout.numWriters(); ++i) {
        SCOPED_TRACE(i);
        const Plm::GPU33::EmitterExportWriter& writer = layout.writer(i);
        const ::GPU33::EffectDesc::Emitter& e = desc.emitters[i];
        // The records are const here, so the entry is taken from the map with at(), which throws
        // for a missing index and adds nothing.
        const Plm::GPU33::EmitterInstancing& instancing = layout.instancings().at(i);
        EXPECT_EQ(e.firstDataRow, static_cast<int32_t>(instancing.firstRow));
        EXPECT_EQ(e.stateOffset, static_cast<int32_t>(layout.emitterStateBases()[i]));
        EXPECT_EQ(e.isRoot, writer.isStandalone());
        // The written capacity counts the particles of all instances, not those of a single one.
        EXPECT_EQ(e.capacity, static_cast<int32_t>(instancing.particleCount));
        EXPECT_EQ(e.blendMode, static_cast<int32_t>(writer.emitter().effectiveMaterial()));
        // An offset the emitter does not use is written as -1, since 0 is a valid offset.
        const auto offset = [](const boost::optional<uint32_t>& value) { return value ? int32_t(*value) : -1; };
        EXPECT_EQ(e.velocityOffset, offset(writer.state().velocityOffset));
        EXPECT_EQ(e.traveledDistOffset, offset(writer.state().traveledDistOffset));
        EXPECT_EQ(e.timeOffset, offset(writer.state().timeOffset));
        EXPECT_EQ(e.verticesPerParticle, static_cast<int32_t>(writer.verticesPerParticle()));
        ASSERT_EQ(e.properties.size(), writer.state().props.size());
        // Properties are keyed by id here and form a plain list in the description. Counting along
        // compares them in the map's order, which is the order they have to be written in.
        size_t p = 0;
        for (const auto& [id, prop] : writer.state().props) {
            EXPECT_EQ(e.properties[p].name, prop.name);
            EXPECT_EQ(e.properties[p].componentCount, static_cast<int32_t>(prop.size));
            // Only as many initial values as the property has components are compared.
            for (uint32_t c = 0; c < prop.size; ++c) {
                EXPECT_EQ(e.properties[p].initialValues[c], prop.initial[c]);
            }
            ++p;
        }
        // The described attributes may be fewer than all the writer has; they are its first ones,
        // so the same index serves both lists.
        ASSERT_EQ(e.attributes.size(), static_cast<size_t>(writer.describedAttributeCount()));
        for (size_t a = 0; a < e.attributes.size(); ++a) {
            EXPECT_EQ(e.attributes[a].name, writer.attributes()[a]->name);
            EXPECT_EQ(e.attributes[a].componentCount, static_cast<int32_t>(writer.attributes()[a]->size));
        }
        // The sizes are asserted first because the loop indexes both lists.
        ASSERT_EQ(e.attachedEmitters.size(), writer.attachedEmitters().size());
        for (size_t a = 0; a < e.attachedEmitters.size(); ++a) {
            EXPECT_EQ(e.attachedEmitters[a], static_cast<int32_t>(writer.attachedEmitters()[a].emitterIndex));
        }
        EXPECT_EQ(e.lifetimeOffset, writer.lifetimeAttribute() ? int32_t(writer.lifetimeAttribute()->offset) : -1);
    }
    EXPECT_EQ(source->textureNames(), compiler->textures());
}

TEST_F(EffectSourceText, EveryWrittenSampleIsRead)
{
    for (const Gpu33Test::SampleEffect& sample : Gpu33Test::sampleEffects()) {
        PlmTest::EffectBuilder fresh;
        sample.make(fresh);
        const auto compiler = Plm::GPU33::SystemExportCompiler::create(fresh.effect());
        // Some samples hold emitters that do not compile. Their number is checked, and the text
        // written from the remaining ones must still be readable.
        EXPECT_EQ(compiler->failedEmitterCompilers().size(), sample.refused) << sample.name;
        // The same value sets both flags, so each sample is read once plain and once cleaned and
        // minified.
        for (const bool plainText : {true, false}) {
            const std::string text = Gpu33Test::effectSource(fresh.effect(), plainText, plainText);
            EXPECT_TRUE(::GPU33::EffectSource::fromText(text)) << sample.name << "\n" << text.substr(0, 400);
            EXPECT_EQ(text.find("_export_error"), std::string::npos) << sample.name;
            // A vertex count of 0 would appear as this divisor in particleIndex().
            EXPECT_EQ(text.find("/ 0u"), std::string::npos) << sample.name;
        }
    }
}

} // namespace
