// The GPU33 renderer's passes on Mesa, from the shader texts up: the full-screen passes' texts, the
// render state changer, the layer sorter, the noise quad and turbulence texture, the update, render
// and layer materials, and the depth-sorted render strategy.
//
// Sections and their suites:
//   1. Shader texts of the full-screen passes  ShaderTexts
//   2. The GL render state changer             GLRenderStateChangerTest
//   3. The layer sorter                        LayerSort
//   4. The noise quad                          NoiseQuadTest
//   5. The turbulence texture                  TurbulenceOctaves, Turbulence
//   6. Update materials                        MaterialUpdateTest
//   7. Render materials                        MaterialRenderTest
//   8. Layer materials                         LayerMaterialsTest
//   9. The depth-sorted render strategy        RenderDepthSortTest
//  10. Free rank counts                        FreeRanksTest

#include "gpu33/v1.0/runtime/renderer/calc_age_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/calc_depth_layers_material.h"
#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/emitter_inst.h"
#include "gpu33/v1.0/runtime/renderer/free_ranks.h"
#include "gpu33/v1.0/runtime/renderer/gl_render_state_changer.h"
#include "gpu33/v1.0/runtime/renderer/layer_sort.h"
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/material_update.h"
#include "gpu33/v1.0/runtime/renderer/noise_quad.h"
#include "gpu33/v1.0/runtime/renderer/render_depth_sort.h"
#include "gpu33/v1.0/runtime/renderer/source/testing/glsl_validator.h"
#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"
#include "gpu33/v1.0/runtime/renderer/testing/effect_fixture.h"

#include "context_fixture.h"
#include "effect_test.h"
#include "hashed_glsl.h"
#include "noise_reference.h"
#include "recording_changer.h"

#include "gl/helpers/gl_check.h"
#include "gl/helpers/material.h"
#include "gl/postprocess/blur_fs_quad.h"
#include "gl/postprocess/downsample_fs_quad.h"
#include "gl/postprocess/fbo.h"
#include "gl/postprocess/full_screen_quad.h"
#include "gl/postprocess/just_texture_fs_quad.h"
#include "gl/postprocess/mix_bloom_fs_quad.h"
#include "gl/postprocess/split_highlights_fs_quad.h"
#include "gl/testing/gl_context.h"
#include "gl/testing/gl_test.h"
#include "gl/testing/readback.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace GPU33 {
namespace {

// ---- Shader texts of the full-screen passes ----
// Every shader text of the full-screen passes, compiled and linked by glslangValidator under both
// version headers the context uses: the OpenGL ES path is checked here, since no ES context runs.

namespace ShaderTextsTests {

using gl::postprocess::FullScreenQuad;

// The test below joins each body to a version header with fragmentText, so the text kept here
// carries no version line of its own. flipY picks which of the two vertex stages the body is
// linked with, and name only labels a failure.
struct Pass {
    const char* name;
    std::string fragment;
    bool flipY;
};

// The list is built anew on each call. Split highlights and mix bloom take numbers when their text
// is made, so sample values stand in for them; mix bloom is the one entry linked with the flipped
// quad. A pass that is not listed here is not covered by the link test.
std::vector<Pass> passes()
{
    using namespace gl::postprocess;
    return {
        {"noise", NoiseQuad::fragmentBody(), false},
        {"just texture", JustTextureFSQuad::fragmentBody(), false},
        {"split highlights", SplitHighlightsFSQuad::fragmentBody(1.0f, 2.0f), false},
        {"mix bloom", MixBloomFSQuad::fragmentBody(1.5f, 4.0f), true},
        {"blur", BlurFSQuad::fragmentBody(), false},
        {"downsample", DownsampleFSQuad::fragmentBody(), false},
        {"free ranks", FreeRankPass::fragmentBody(), false},
    };
}

TEST(ShaderTexts, EveryPassLinksUnderBothHeaders)
{
    for (std::string_view header : Testing::GlslVersions) {
        // A string_view need not end in a null character, and vertexText and fragmentText take C
        // strings, so the header is copied into a std::string first.
        const std::string version(header);
        for (const Pass& pass : passes()) {
            SCOPED_TRACE(version + ", " + pass.name);
            // Both stages go to the validator together, so a varying that one stage writes and the
            // other does not declare alike is caught as well as an error inside one stage.
            const Testing::GlslCheck check = Testing::linkGlsl({
                {"vert", FullScreenQuad::vertexText(version.c_str(), pass.flipY)},
                {"frag", FullScreenQuad::fragmentText(version.c_str(), pass.fragment.c_str())},
            });
            EXPECT_TRUE(check.compiled) << check.log;
        }
    }
}

TEST(ShaderTexts, TheQuadVertexStageCompilesFlippedOrNot)
{
    for (std::string_view header : Testing::GlslVersions) {
        for (bool flipY : {false, true}) {
            // The vertex stage is compiled alone here, for both values of flipY, because the pass
            // list pairs each body with only one of them. The text itself goes into the failure
            // message, since no pass name tells which variant broke.
            const std::string text = FullScreenQuad::vertexText(std::string(header).c_str(), flipY);
            const Testing::GlslCheck check = Testing::compileGlsl(text, "vert");
            EXPECT_TRUE(check.compiled) << text << check.log;
        }
    }
}

TEST(ShaderTexts, TheValidatorRefusesABrokenPass)
{
    // The check above could not pass by accident: a stage that reads an undeclared name fails.
    const Testing::GlslCheck check = Testing::linkGlsl({
        {"vert", FullScreenQuad::vertexText("#version 300 es", false)},
        {"frag", FullScreenQuad::fragmentText("#version 300 es", "out vec4 c;\nvoid main() { c = nothing; }\n")},
    });
    EXPECT_FALSE(check.compiled);
}

} // namespace ShaderTextsTests

// ---- The GL render state changer ----

namespace GlRenderStateChangerTests {

using gl::testing::glInteger;

class GLRenderStateChangerTest : public gl::testing::GlTest {
protected:
    // Puts back GL's initial value of each state the tests of this suite change. The GL context is
    // shared between tests, so a factor or capability left behind would become the starting state
    // of the next one. The base class tears down last, after these calls have used its context.
    void TearDown() override
    {
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glBlendFunc(GL_ONE, GL_ZERO);
        glCullFace(GL_BACK);
        glDepthFunc(GL_LESS);
        glActiveTexture(GL_TEXTURE0);
        GlTest::TearDown();
    }

    // The real changer, not the recording one used further down: the tests of this suite read the
    // results back from GL itself.
    GLRenderStateChanger changer;
};

TEST_F(GLRenderStateChangerTest, BlendModesSetTheirFactors)
{
    // One source and one destination factor per mode are enough, because the changer is expected
    // to use the same pair for colour and alpha. The loop reads back all four GL values to hold it
    // to that.
    struct Case {
        BlendMode mode;
        GLenum source;
        GLenum destination;
    };
    const Case cases[] = {
        {BlendMode::Add, GL_ONE, GL_ONE},
        {BlendMode::Normal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BlendMode::Premultiplied, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {BlendMode::AddAlpha, GL_SRC_ALPHA, GL_ONE},
        {BlendMode::Multiply, GL_ZERO, GL_SRC_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The constant factors appear in no case, so a mode that made no call would fail here
        // instead of passing on the factors left by the case before it.
        glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_ALPHA);
        changer.setBlendMode(c.mode);
        EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_SRC_ALPHA), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination));
        EXPECT_EQ(glInteger(GL_BLEND_DST_ALPHA), static_cast<GLint>(c.destination));
    }
}

TEST_F(GLRenderStateChangerTest, AnUnknownBlendModeChangesNothingButStillChecks)
{
    glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_ALPHA);
    // 5 matches none of the handled modes: the constant factors set just before must still be
    // there afterwards.
    changer.setBlendMode(static_cast<BlendMode>(5));
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_CONSTANT_COLOR);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_CONSTANT_ALPHA);
    // An enum that GL does not know records GL_INVALID_ENUM, which stays pending until someone
    // asks for it. The next call throws on it although no mode matched, so the error check runs
    // outside the choice of mode.
    glEnable(0xFFFF);
    EXPECT_THROW(changer.setBlendMode(static_cast<BlendMode>(5)), gl::helpers::GLCommandException);
}

TEST_F(GLRenderStateChangerTest, CapabilitiesFollowTheFlag)
{
    // A member pointer per setter lets one loop drive the three of them. Each goes on and then
    // off, so a setter that ignored its argument would fail one of the two reads.
    struct Case {
        void (GLRenderStateChanger::*set)(bool);
        GLenum capability;
    };
    for (const Case& c :
         {Case{&GLRenderStateChanger::setDepthTest, GL_DEPTH_TEST}, Case{&GLRenderStateChanger::setBlend, GL_BLEND},
          Case{&GLRenderStateChanger::setProgramPointSize, GL_PROGRAM_POINT_SIZE}}) {
        SCOPED_TRACE(c.capability);
        (changer.*c.set)(true);
        EXPECT_TRUE(glIsEnabled(c.capability));
        (changer.*c.set)(false);
        EXPECT_FALSE(glIsEnabled(c.capability));
    }
}

TEST_F(GLRenderStateChangerTest, CullFaceModes)
{
    // Mode 0 culls both faces and mode 1 the back ones. GL keeps the mode even while culling is
    // disabled, so it can be read back without enabling GL_CULL_FACE.
    changer.setCullFace(0);
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    changer.setCullFace(1);
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);
    // Another value makes no call and no check: a pending error stays pending.
    glCullFace(GL_FRONT);
    // GL_FRONT, set just before, is what neither mode 0 nor mode 1 gives, so a stray call for
    // value 2 would show. The pending error shows in the same way that no check ran.
    glEnable(0xFFFF);
    EXPECT_NO_THROW(changer.setCullFace(2));
    // Reading the error also clears it, so it does not surface in a later check that has nothing
    // to do with it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT);
    // Culling itself stays as it was.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GLRenderStateChangerTest, DepthFuncs)
{
    changer.setDepthFunc(0);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);
    changer.setDepthFunc(1);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    // Value 2 leaves the function chosen by the call before, here GL_GREATER.
    changer.setDepthFunc(2);
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    glEnable(0xFFFF);
    // Unlike setCullFace, setDepthFunc looks for GL errors even when the value matches no
    // function, so the pending error comes out as an exception.
    EXPECT_THROW(changer.setDepthFunc(2), gl::helpers::GLCommandException);
}

TEST_F(GLRenderStateChangerTest, ActiveTextureUnit)
{
    // The argument is a unit number, not a GL enum: 3 has to become GL_TEXTURE0 + 3.
    changer.setActiveTexture(3);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
}

TEST_F(GLRenderStateChangerTest, TheHooksReachNoState)
{
    // The pending error serves as a probe. If either hook asked GL for errors it would consume
    // this one or throw, and the read at the end would no longer find it.
    glEnable(0xFFFF);
    changer.beforeBindTexture(1, 5);
    changer.beforeDraw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

} // namespace GlRenderStateChangerTests

// ---- The layer sorter ----

namespace LayerSortTests {

// In these tests the three values only need to differ: an emitter's mode travels into its run, and
// mergedRuns joins neighbouring runs that carry the same one.
constexpr int32_t NormalMode = 0;
constexpr int32_t AddMode = 1;
constexpr int32_t MultiplyMode = 2;

// The result of one sort. indices is already cut down to count, and runs stays empty after a
// global sort, which reports none.
struct Sorted {
    std::vector<uint32_t> indices;
    uint32_t count = 0;
    std::vector<SortedRun> runs;
};

Sorted sortPerEmitter(LayerSorter& sorter, const std::vector<uint16_t>& keys,
                      const std::vector<SortedEmitter>& emitters, LayerOrder order, size_t room)
{
    Sorted sorted;
    // The output is filled with a value that is no valid entry here. If the sorter counted an
    // entry it did not write, that value would be left inside the counted part and fail the
    // comparison; what lies past the count is cut off below.
    sorted.indices.assign(room, 0xFFFFFFFFu);
    sorted.count = sorter.sortPerEmitter(keys, emitters, order, sorted.indices, sorted.runs);
    sorted.indices.resize(sorted.count);
    return sorted;
}

Sorted sortGlobal(LayerSorter& sorter, const std::vector<uint16_t>& keys, const std::vector<SortedEmitter>& emitters,
                  LayerOrder order, size_t room)
{
    Sorted sorted;
    // Filled and trimmed as for the sort per emitter, so an entry that was counted but not written
    // shows up. This order crosses emitters, so there are no runs to collect.
    sorted.indices.assign(room, 0xFFFFFFFFu);
    sorted.count = sorter.sortGlobal(keys, emitters, order, sorted.indices);
    sorted.indices.resize(sorted.count);
    return sorted;
}

TEST(LayerSort, OrdersSlotsByLayerInEitherDirection)
{
    // An index is the slot times 256 plus the vertex. With highest first, slot 2 (key 1023) gives
    // 512, slots 0 and 3 (both key 3) give 0 and 768, and slot 4 (key 0) gives 1024. Slot 1 has
    // key 1024, one past the last layer, and is left out. With two vertices slot 2 gives 512 and
    // 513.
    const std::vector<uint16_t> keys{3, 1024, 1023, 3, 0};
    struct Case {
        LayerOrder order;
        uint32_t vertices;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        // Depth keys and oldest-first age keys: layer 1023 first, equal layers in slot order.
        {LayerOrder::HighestFirst, 1, {512, 0, 768, 1024}},
        // Youngest-first age keys: layer 0 first.
        {LayerOrder::LowestFirst, 1, {1024, 0, 768, 512}},
        // Two vertices per particle: each slot's entries one after the other.
        {LayerOrder::HighestFirst, 2, {512, 513, 0, 1, 768, 769, 1024, 1025}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertices " << c.vertices << ", lowest first "
                                        << (c.order == LayerOrder::LowestFirst));
        // An emitter is its first slot, its slot count, its vertices per particle and its blend
        // mode.
        const std::vector<SortedEmitter> emitters{{0, 5, c.vertices, AddMode}};
        LayerSorter sorter;
        // There is room for each of the five slots to be drawn, the most these keys could ask for.
        // Slot 1 is skipped, so the count comes to four times the vertices.
        const Sorted perEmitter = sortPerEmitter(sorter, keys, emitters, c.order, 5 * c.vertices);
        EXPECT_EQ(perEmitter.indices, c.indices);
        EXPECT_EQ(perEmitter.count, c.indices.size());
        EXPECT_EQ(perEmitter.runs, (std::vector<SortedRun>{{0, perEmitter.count, AddMode}}));
        // The histogram is clear after each sort: a second sort gives the same.
        const Sorted global = sortGlobal(sorter, keys, emitters, c.order, 5 * c.vertices);
        EXPECT_EQ(global.indices, c.indices);
        EXPECT_EQ(sortGlobal(sorter, keys, emitters, c.order, 5 * c.vertices).indices, c.indices);
    }
}

TEST(LayerSort, SlotsThatAreNotDrawnGiveNoEntries)
{
    LayerSorter sorter;
    const std::vector<SortedEmitter> emitters{{0, 3, 6, NormalMode}};
    const std::vector<uint16_t> none{1024, 1024, 1024};
    const Sorted perEmitter = sortPerEmitter(sorter, none, emitters, LayerOrder::HighestFirst, 18);
    EXPECT_EQ(perEmitter.count, 0u);
    // An emitter that draws nothing adds no run at all, rather than a run of length 0.
    EXPECT_TRUE(perEmitter.runs.empty());
    EXPECT_EQ(sortGlobal(sorter, none, emitters, LayerOrder::HighestFirst, 18).count, 0u);

    // A key past the layers (a NaN distance gives any) counts as not drawn, and leaves the
    // histogram intact for the next sort.
    const std::vector<uint16_t> wild{65535, 5, 1025};
    const std::vector<SortedEmitter> one{{0, 3, 1, NormalMode}};
    const Sorted guarded = sortPerEmitter(sorter, wild, one, LayerOrder::HighestFirst, 3);
    EXPECT_EQ(guarded.indices, (std::vector<uint32_t>{256}));
    // Only slot 1 has a real layer, so both directions give the single entry 1 * 256. The second
    // sort uses the same sorter, and would go wrong if the out-of-range keys had left counts
    // behind.
    EXPECT_EQ(sortGlobal(sorter, wild, one, LayerOrder::LowestFirst, 3).indices, (std::vector<uint32_t>{256}));
}

TEST(LayerSort, PerEmitterRunsFollowTheEmittersAndJoinByBlendMode)
{
    // Three emitters of two slots each, blend modes add, add, multiply; the second draws nothing
    // of its first slot.
    const std::vector<SortedEmitter> emitters{{0, 2, 1, AddMode}, {2, 2, 1, AddMode}, {4, 2, 1, MultiplyMode}};
    // Emitter 0 has keys 1 and 2, so slot 1 (256) comes before slot 0. Emitter 1 draws only slot 3
    // (768), and emitter 2 has equal keys and keeps slot order (1024, 1280). The runs therefore
    // start at 0, 2 and 3. Over all emitters key 7 leads, then the two 5s, then 2 and 1.
    const std::vector<uint16_t> keys{1, 2, 1024, 7, 5, 5};
    LayerSorter sorter;
    const Sorted sorted = sortPerEmitter(sorter, keys, emitters, LayerOrder::HighestFirst, 6);
    EXPECT_EQ(sorted.indices, (std::vector<uint32_t>{256, 0, 768, 1024, 1280}));
    EXPECT_EQ(sorted.runs, (std::vector<SortedRun>{{0, 2, AddMode}, {2, 1, AddMode}, {3, 2, MultiplyMode}}));
    // Two draws: the first covers both add runs.
    EXPECT_EQ(LayerSorter::mergedRuns(sorted.runs), (std::vector<SortedRun>{{0, 3, AddMode}, {3, 2, MultiplyMode}}));

    // The order over all emitters keeps equal layers in slot order across emitters.
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::HighestFirst, 6).indices,
              (std::vector<uint32_t>{768, 1024, 1280, 256, 0}));
}

TEST(LayerSort, MergedRunsSkipEmptyRunsAndSplitOnEveryChange)
{
    const std::vector<SortedRun> runs{{0, 0, NormalMode}, {0, 4, AddMode}, {4, 2, NormalMode}, {6, 1, AddMode}, {7, 3, AddMode}};
    // The empty run disappears instead of starting a draw. The add runs at 6 and 7 touch and
    // become one of length 4, while the add run at 0 stays apart, because the normal run between
    // them must be drawn in its place.
    EXPECT_EQ(LayerSorter::mergedRuns(runs), (std::vector<SortedRun>{{0, 4, AddMode}, {4, 2, NormalMode}, {6, 4, AddMode}}));
    EXPECT_TRUE(LayerSorter::mergedRuns({}).empty());
}

TEST(LayerSort, EmittersWithPointSpritesOrManyVerticesShareOneOrder)
{
    // The global order of a second emitter that starts at slot 2 with 3 vertices a particle.
    const std::vector<SortedEmitter> emitters{{0, 2, 1, NormalMode}, {2, 1, 3, NormalMode}};
    // Slot 1 has the highest key and one vertex, so 256 leads. Slots 0 and 2 share key 4 and
    // follow in slot order: 0, then 512 to 514 for the three vertices of slot 2. The room of 5 is
    // two slots of one vertex plus one slot of three.
    const std::vector<uint16_t> keys{4, 9, 4};
    LayerSorter sorter;
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::HighestFirst, 5).indices,
              (std::vector<uint32_t>{256, 0, 512, 513, 514}));
    EXPECT_EQ(sortGlobal(sorter, keys, emitters, LayerOrder::LowestFirst, 5).indices,
              (std::vector<uint32_t>{0, 512, 513, 514, 256}));
}

} // namespace LayerSortTests

// ---- The noise quad ----

namespace NoiseQuadTests {

constexpr uint32_t ResultSize = 8;

// Tests upload an octave texture first and then render layers from it: renderLayer samples
// whatever octaves_ names at that moment. A test that uploads twice deletes the first texture
// itself, as the name is overwritten.
class NoiseQuadTest : public gl::testing::GlTest {
protected:
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // glDeleteTextures silently ignores 0 and names that are already gone, so a test may have
        // deleted its texture before this point.
        glDeleteTextures(1, &octaves_);
        GlTest::TearDown();
    }

    // An RGBA32F octave texture with every level of `octaves`.
    void uploadOctaves(const Testing::NoiseOctaves& octaves)
    {
        glGenTextures(1, &octaves_);
        glBindTexture(GL_TEXTURE_3D, octaves_);
        // Nearest filtering hands the shader the uploaded values unblended, which the comparison
        // with the CPU depends on. With a mipmap filter GL treats the texture as complete only
        // when its chain of levels is, hence the loop over the levels below.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (size_t level = 0; level < octaves.levels.size(); ++level) {
            const auto edge = static_cast<GLsizei>(octaves.edge(level));
            glTexImage3D(GL_TEXTURE_3D, static_cast<GLint>(level), GL_RGBA32F, edge, edge, edge, 0, GL_RGBA, GL_FLOAT,
                         octaves.levels[level].data());
        }
        glBindTexture(GL_TEXTURE_3D, 0);
    }

    // Layer `layer` of a ResultSize^3 result as floats, bottom row first.
    std::vector<float> renderLayer(float startAmplitude, float amplitudeMultiplier, uint32_t layer)
    {
        NoiseQuad quad;
        const gl::helpers::ErrorResult built = quad.init("#version 330 core");
        EXPECT_FALSE(built.failed) << built.message;
        // A 32-bit float target keeps the shader's output without rounding to 8 bits, so the tests
        // can compare within 1e-5 and 1e-4.
        gl::postprocess::FBO target(ResultSize, ResultSize, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
        target.bind();
        // With blending on, the pixels would mix the program's output with what the target held
        // before.
        glDisable(GL_BLEND);
        // The quad takes the edge of the result as well as the layer, because the third coordinate
        // of the noise follows from the layer's place among ResultSize layers.
        quad.render(changer, octaves_, ResultSize, startAmplitude, amplitudeMultiplier, layer);
        return gl::testing::readPixelsRGBA32F(target.framebuffer(), ResultSize, ResultSize);
    }

    void expectEverywhere(const std::vector<float>& pixels, float value)
    {
        // ASSERT_NEAR leaves this helper at the first wrong value, so a wrong image gives one
        // message instead of up to 256 (8 * 8 pixels of four channels). The calling test still
        // goes on.
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_NEAR(pixels[i], value, 1e-5f) << i;
        }
    }

    // It logs the calls and still carries them out, so a test can look at the GL state and at the
    // order of calls together.
    Testing::RecordingChanger changer;
    GLuint octaves_ = 0;
};

TEST_F(NoiseQuadTest, OctavesFollowTheEdgeOfTheTexture)
{
    // With every value 1 and no falloff each octave adds its amplitude: six octaves for an edge
    // of 64, five for 32.
    struct Case {
        uint32_t edge;
        int octaves;
    };
    for (const Case& c : {Case{64, 6}, Case{32, 5}}) {
        SCOPED_TRACE(c.edge);
        uploadOctaves(Testing::constantOctaves(c.edge, 1.0f));
        // The result is a half plus half the sum of the octaves. Six octaves of 0.1 give 0.5 + 0.3
        // = 0.8, five give 0.75, so one octave too many or too few misses by 0.05, far outside the
        // tolerance.
        expectEverywhere(renderLayer(0.1f, 1.0f, 3), 0.5f + 0.05f * static_cast<float>(c.octaves));
        glDeleteTextures(1, &octaves_);
    }
}

TEST_F(NoiseQuadTest, TheSumClampsToOneAndZeroGivesAHalf)
{
    // 1 + 0.7 + ... + 0.16807 = 2.94: clamped.
    uploadOctaves(Testing::constantOctaves(64, 1.0f));
    expectEverywhere(renderLayer(1.0f, 0.7f, 0), 1.0f);
    glDeleteTextures(1, &octaves_);
    uploadOctaves(Testing::constantOctaves(64, 0.0f));
    expectEverywhere(renderLayer(1.0f, 0.7f, 5), 0.5f);
}

TEST_F(NoiseQuadTest, ALayerOfRandomOctavesMatchesTheCpu)
{
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    uploadOctaves(octaves);
    // The first layer, one inside and the last one, so an offset or a wrong scale in z would show
    // at one of the ends.
    for (uint32_t layer : {0u, 5u, ResultSize - 1}) {
        SCOPED_TRACE(layer);
        const std::vector<float> pixels = renderLayer(0.8f, 0.6f, layer);
        for (uint32_t y = 0; y < ResultSize; ++y) {
            for (uint32_t x = 0; x < ResultSize; ++x) {
                // The CPU version gets the same octaves, result edge and amplitudes as the draw
                // above. The two must be changed together.
                const std::array<float, 4> expected = Testing::noiseTexel(octaves, x, y, layer, ResultSize, 0.8f, 0.6f);
                for (int c = 0; c < 4; ++c) {
                    // Rows come back bottom first and y counts up from the bottom too, so no flip
                    // is needed. A pixel takes four floats, and the tolerance leaves room for
                    // small differences in float arithmetic between the GPU and the CPU.
                    EXPECT_NEAR(pixels[4 * (y * ResultSize + x) + c], expected[c], 1e-4f) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(NoiseQuadTest, RenderTellsTheChangerOfItsBindAndDraw)
{
    uploadOctaves(Testing::constantOctaves(4, 0.0f));
    renderLayer(1.0f, 0.5f, 0);
    // beforeBindTexture gets 1 for this 3D texture, as it does for the turbulence texture further
    // down; the 2D textures of the other suites are announced with 0. The hook before the draw has
    // to come after the bind.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setActiveTexture 0", "beforeBindTexture 1 " + std::to_string(octaves_),
                                        "beforeDraw"}));
    EXPECT_EQ(gl::testing::glInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(NoiseQuadTest, AFailedInitComesBackUnchanged)
{
    NoiseQuad quad;
    // The quad's texts do not compile under this version. The vertex stage fails first, and what
    // follows the first line of the message is the driver's own log, so only the start is
    // compared.
    const gl::helpers::ErrorResult result = quad.init("#version 110");
    ASSERT_TRUE(result.failed);
    EXPECT_EQ(result.message.rfind("Error while compiling vertex shader:\n", 0), 0u) << result.message;
    // After the failure the quad holds the marker for no vertex array, not a name that it would
    // have to delete.
    EXPECT_EQ(quad.vertexArray(), gl::postprocess::FullScreenQuad::NoVertexArray);
}

} // namespace NoiseQuadTests

// ---- The turbulence texture ----
// The context's turbulence texture, read back from Mesa and held against the noise program run on
// the CPU.

namespace TurbulenceTests {

using Testing::turbulenceTexels;

// The edge of the context's turbulence texture, in all three directions. The index arithmetic and
// the loops below rest on it.
constexpr uint32_t Size = 64;

size_t texelIndex(uint32_t x, uint32_t y, uint32_t z)
{
    // The position of a texel's red byte: x runs fastest, then y, then z, with four bytes a texel.
    // Texel (1, 2, 3) is at 4 * ((3 * 64 + 2) * 64 + 1) = 49668. The cast makes the whole product
    // a size_t.
    return 4 * ((static_cast<size_t>(z) * Size + y) * Size + x);
}

class Turbulence : public gl::testing::GlTest {
protected:
    // One context for the tests that only read its texture: building it is the slow part.
    static Context& shared()
    {
        // The function static builds the context once, in the GL context that is current at the
        // first call. It is not deleted: a Context releases its GL objects when it is destroyed,
        // and at process exit there may be no GL context left for that.
        static Context* context = [] {
            auto* made = new Context;
            const std::optional<std::string> error = made->init(Context::OpenGL33Core, false);
            // An ASSERT would not compile here, because it returns without a value and the lambda
            // has to return a pointer.
            EXPECT_FALSE(error) << *error;
            return made;
        }();
        return *context;
    }
    static const std::vector<uint8_t>& sharedTexels()
    {
        // Read back once and kept in memory. Later comparisons need only these bytes, so they also
        // work while another GL context is current.
        static const std::vector<uint8_t> texels = turbulenceTexels(shared());
        return texels;
    }
};

TEST(TurbulenceOctaves, FirstValuesOfTheSeed)
{
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    // Edges 64, 32, 16, 8, 4, 2 and 1 make seven levels. The three pinned values catch a change in
    // the seed, the generator or the order of the draws by themselves, before the comparison with
    // the GPU turns it into thousands of wrong texels.
    ASSERT_EQ(octaves.levels.size(), 7u);
    EXPECT_FLOAT_EQ(octaves.levels[0][0], 0.54264128f);
    EXPECT_FLOAT_EQ(octaves.levels[0][1], -0.40247774f);
    EXPECT_FLOAT_EQ(octaves.levels[0][2], -0.95849621f);
    EXPECT_EQ(octaves.edge(0), 64u);
    EXPECT_EQ(octaves.edge(6), 1u);
}

TEST_F(Turbulence, TexelsMatchTheNoiseProgramOnTheCpu)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    ASSERT_EQ(texels.size(), Size * Size * Size * 4);
    const Testing::NoiseOctaves octaves = Testing::turbulenceOctaves();
    int compared = 0;
    float worst = 0;
    // A spread sample, with both z ends and the corners.
    for (uint32_t z = 0; z < Size; ++z) {
        for (uint32_t y = 0; y < Size; ++y) {
            for (uint32_t x = 0; x < Size; ++x) {
                // The four corner columns in x and y are compared at each z, which adds 256 texels
                // at the edges, where wrapping matters.
                const bool corner = (x == 0 || x == Size - 1) && (y == 0 || y == Size - 1);
                // The weighted sum picks about one texel in 61, spread over the volume: some 4300
                // of the 262144. With the corners that is above the 4000 asked for at the end,
                // which guards against a filter that lets almost nothing through.
                if (!corner && (x * 7 + y * 13 + z * 5) % 61 != 0) {
                    continue;
                }
                // Start amplitude 1.0 and multiplier 0.7 must be those the context renders its
                // texture with; other numbers here would describe another noise.
                const std::array<float, 4> expected = Testing::noiseTexel(octaves, x, y, z, Size, 1.0f, 0.7f);
                for (int c = 0; c < 4; ++c) {
                    const float actual = texels[texelIndex(x, y, z) + c] / 255.0f;
                    worst = std::max(worst, std::abs(actual - expected[c]));
                    // The texture stores 8 bits a channel, so one step of 1/255 is allowed for
                    // rounding and for small float differences.
                    EXPECT_NEAR(actual, expected[c], 1.0f / 255.0f) << x << "," << y << "," << z << " channel " << c;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 4000);
    // The largest difference goes into the test report, so it can be seen how near the comparison
    // comes to its limit even when it passes.
    RecordProperty("worst difference", std::to_string(worst));
}

TEST_F(Turbulence, TheNoiseIsNotFlat)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    const auto [low, high] = std::minmax_element(texels.begin(), texels.end());
    // Noise that sums to zero gives a half, about 128 of 255. A texture stuck at that value, or at
    // any other single value, fails at least one of the two bounds.
    EXPECT_LT(*low, 60);
    EXPECT_GT(*high, 195);
}

TEST_F(Turbulence, LayersWrapInZ)
{
    const std::vector<uint8_t>& texels = sharedTexels();
    // Mean difference between two layers.
    auto difference = [&](uint32_t a, uint32_t b) {
        double sum = 0;
        for (uint32_t y = 0; y < Size; ++y) {
            for (uint32_t x = 0; x < Size; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // The bytes are promoted to int before the subtraction, so a negative
                    // difference does not wrap before abs sees it.
                    sum += std::abs(texels[texelIndex(x, y, a) + c] - texels[texelIndex(x, y, b) + c]);
                }
            }
        }
        return sum / (Size * Size * 4);
    };
    double neighbours = 0;
    for (uint32_t z = 0; z + 1 < Size; ++z) {
        // The largest of the 63 differences between adjacent layers, not their mean: the seam from
        // the last layer to the first only has to be no rougher than the roughest step inside the
        // texture.
        neighbours = std::max(neighbours, difference(z, z + 1));
    }
    // Layer 63 continues into layer 0 as smoothly as any two neighbours, and far layers differ more.
    EXPECT_LE(difference(Size - 1, 0), neighbours);
    // Without this the first comparison would also hold for layers that are all alike. Half the
    // depth apart, the layers must differ more than three times as much as the roughest pair of
    // neighbours.
    EXPECT_GT(difference(0, Size / 2), 3 * neighbours);
}

TEST_F(Turbulence, TheTextureIsSampledRepeatingAndLinear)
{
    const GLuint texture = Testing::turbulenceTextureOf(shared());
    glBindTexture(GL_TEXTURE_3D, texture);
    GLint value = 0;
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        // Wrap and filter modes are read from the texture object itself, so they are the ones the
        // context set on it, whichever unit it is later bound to.
        glGetTexParameteriv(GL_TEXTURE_3D, wrap, &value);
        EXPECT_EQ(value, GL_REPEAT);
    }
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) {
        glGetTexParameteriv(GL_TEXTURE_3D, filter, &value);
        // The minifying filter uses no mipmaps, so level 0 alone makes the texture complete.
        EXPECT_EQ(value, GL_LINEAR);
    }
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_RGBA8);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &value);
    EXPECT_EQ(value, 64);
    glBindTexture(GL_TEXTURE_3D, 0);
}

TEST_F(Turbulence, TheSameInAnotherContext)
{
    // Fetched before the other GL context becomes current. If this test runs by itself, this line
    // builds the shared Context, and its GL objects have to belong to the fixture's context.
    const std::vector<uint8_t>& first = sharedTexels();
    {
        // Declared before the Context, so it is destroyed after it: the Context still has its own
        // GL context when it releases its objects.
        gl::testing::GlContext other;
        ASSERT_TRUE(other.isValid()) << other.error();
        Context context;
        ASSERT_FALSE(context.init(Context::OpenGL33Core, false));
        // The same driver runs the same program, so the bytes must agree exactly. The ES test
        // below allows a step of one.
        EXPECT_TRUE(turbulenceTexels(context) == first);
    }
    // The block made another GL context current and then destroyed it, so the fixture's own has to
    // be made current again for the teardown and for later tests.
    ASSERT_TRUE(context().makeCurrent());
}

TEST_F(Turbulence, TheEsProgramGivesTheSameTexture)
{
    // Mesa's desktop contexts also take "#version 300 es" shaders.
    Context context;
    ASSERT_FALSE(context.init(Context::OpenGLES30, false));
    const std::vector<uint8_t> texels = turbulenceTexels(context);
    const std::vector<uint8_t>& core = sharedTexels();
    ASSERT_EQ(texels.size(), core.size());
    for (size_t i = 0; i < texels.size(); ++i) {
        // The ES text may round differently, so one 8-bit step is allowed. ASSERT stops at the
        // first larger difference instead of reporting up to a million bytes.
        ASSERT_LE(std::abs(texels[i] - core[i]), 1) << i;
    }
}

TEST_F(Turbulence, TheCallersTargetAndStateComeBack)
{
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Four different numbers that no pass over a 64 x 64 layer would choose, so a viewport that is
    // not put back, or is put back in part, shows.
    glViewport(7, 8, 9, 10);
    // State that would spoil the noise if it stayed on.
    glEnable(GL_BLEND);
    // Adding blending would pile the passes onto what the target holds.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    // A scissor box of one texel would keep the rest of each layer from being written.
    glScissor(0, 0, 1, 1);
    glEnable(GL_CULL_FACE);
    // Culling front and back faces would drop the quad altogether.
    glCullFace(GL_FRONT_AND_BACK);

    Context context;
    ASSERT_FALSE(context.init(Context::OpenGL33Core, false));

    EXPECT_EQ(gl::testing::glInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{7, 8, 9, 10}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // These states go off before the texels are compared at the end, because that line may be the
    // one that builds the shared texture, which should be made without them.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);

    // Built under blending, scissor and culling, the texture must still equal the one built
    // without them. Together with the checks above, this shows that the states were off during the
    // passes and on again afterwards.
    EXPECT_TRUE(turbulenceTexels(context) == sharedTexels());
}

TEST_F(Turbulence, AFailedProgramLeavesOnlyThePartlyBuiltTexture)
{
    // The names alive before the Context exists. Comparing sets rather than counts also notices a
    // leaked name that is hidden by another one being freed.
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    glViewport(1, 2, 3, 4);
    Context context;
    // An unknown api leaves the header empty, which no noise program compiles with.
    const std::optional<std::string> error = context.init(static_cast<Context::Api>(2), false);
    ASSERT_TRUE(error);
    EXPECT_EQ(context.versionHeader(), "");
    EXPECT_EQ(error->rfind("Error while compiling vertex shader:\n", 0), 0u) << *error;
    EXPECT_EQ(gl::testing::glInteger(GL_FRAMEBUFFER_BINDING), 0);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
    EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
    std::set<uint32_t> after = gl::testing::liveTextures();
    // The half-built texture still belongs to the Context, which is alive here. Taken out of the
    // set, it must be the only difference.
    after.erase(Testing::turbulenceTextureOf(context));
    EXPECT_EQ(after, textures);
}

TEST_F(Turbulence, AGLErrorWhileBuildingFreesTheTemporariesAndRestoresTheTarget)
{
    const std::set<uint32_t> framebuffers = gl::testing::liveFramebuffers();
    const std::set<uint32_t> textures = gl::testing::liveTextures();
    glViewport(1, 2, 3, 4);
    glEnable(GL_BLEND);
    Testing::RecordingChanger changer;
    // Counts the texture binds that the Context announces through the changer; the hook below uses
    // it to pick the moment of the error.
    int binds = 0;
    // The second texture bind is the octave texture's: an error there fails its check.
    changer.onBindTexture = [&] {
        if (++binds == 2) {
            // The hook runs before the bind, so the error is already pending when the check that
            // follows the octave texture's upload looks for one, and that check throws from the
            // middle of the build.
            glEnable(0xFFFF);
        }
    };
    uint32_t turbulence = 0;
    {
        Context context(&changer);
        EXPECT_THROW(context.init(Context::OpenGL33Core, false), gl::helpers::GLCommandException);
        // The hook is taken off as soon as init has thrown, so that a bind made later, while
        // reading or releasing, cannot raise another error.
        changer.onBindTexture = {};
        turbulence = Testing::turbulenceTextureOf(context);
        EXPECT_NE(turbulence, 0u);
        EXPECT_EQ(gl::testing::liveFramebuffers(), framebuffers);
        std::set<uint32_t> after = gl::testing::liveTextures();
        after.erase(turbulence);
        EXPECT_EQ(after, textures);
        std::array<GLint, 4> viewport{};
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        EXPECT_EQ(viewport, (std::array<GLint, 4>{1, 2, 3, 4}));
        // The exception must not skip the restoring: blending was on before init and has to be on
        // again after it is left this way.
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    // The context releases what it kept.
    EXPECT_FALSE(glIsTexture(turbulence));
    glDisable(GL_BLEND);
}

} // namespace TurbulenceTests

// ---- Update materials ----

namespace MaterialUpdateTests {

using gl::testing::glInteger;

// An update stage that captures every value it was given: the step's values and what each
// sampler reads.
const char* const UpdateVertex = R"(#version 330 core
uniform float @uniDt;
uniform float @uniPrevDt;
uniform uint @uniRandomBase;
uniform float @uniSystemTime;
uniform uint @uniRenderHappened;
uniform uint @uniGeneratorsPaused;
uniform sampler3D @uniTurbulenceTexture;
uniform sampler2D @uniActivityImage;
uniform sampler2D @uniParticlesDataImage;
uniform sampler2D @uniPrevParticlesDataImage;
out vec4 @times;
out vec4 @samples;
flat out uvec4 @words;
void main()
{
    @times = vec4(@uniDt, @uniPrevDt, @uniSystemTime, 0.0);
    @samples = vec4(texelFetch(@uniTurbulenceTexture, ivec3(0), 0).r, texelFetch(@uniActivityImage, ivec2(0), 0).r,
                    texelFetch(@uniParticlesDataImage, ivec2(0), 0).r, texelFetch(@uniPrevParticlesDataImage, ivec2(0), 0).r);
    @words = uvec4(@uniRandomBase, @uniRenderHappened, @uniGeneratorsPaused, uint(gl_VertexID));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// An update stage with the two time deltas only.
const char* const PlainVertex = R"(#version 330 core
uniform float @uniDt;
uniform float @uniPrevDt;
out vec4 @times;
out vec4 @samples;
flat out uvec4 @words;
void main()
{
    @times = vec4(@uniDt, @uniPrevDt, 0.0, 0.0);
    @samples = vec4(0.0);
    @words = uvec4(0u, 0u, 0u, uint(gl_VertexID));
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// It writes 1 to each channel, so with adding blending a pixel ends up as the number of points
// drawn on it. PointsAddUpInTheActivityImage depends on that.
const char* const UpdateFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

std::vector<std::string> varyings()
{
    // The order fixes the layout of the capture: times fills words 0 to 3 of a vertex, samples 4
    // to 7 and words 8 to 11. The names are hashed like those in the shader text, or the linker
    // would not find the outputs to capture.
    return {hashedName("times"), hashedName("samples"), hashedName("words")};
}

GLuint singleTexel(GLenum target, float value)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Only red carries the value, since the update stage reads only .r. The float format takes
    // values such as 1000 without clamping them to 1.
    const float texel[4] = {value, 0, 0, 0};
    if (target == GL_TEXTURE_3D) {
        glTexImage3D(target, 0, GL_RGBA32F, 1, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    } else {
        glTexImage2D(target, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    }
    glBindTexture(target, 0);
    return texture;
}

class MaterialUpdateTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Twelve words of four bytes for each of the three vertices, 144 bytes: one draw fills the
        // buffer exactly.
        buffer = gl::testing::makeCaptureBuffer(Vertices * 12 * 4);
        feedback = gl::testing::makeTransformFeedback(buffer);
        glGenVertexArrays(1, &vertexArray);
    }
    void TearDown() override
    {
        // The program, the vertex array and the capabilities are reset here as well as in the
        // tests, for the case that a test ends midway. The feedback object goes before the buffer
        // it writes to.
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_BLEND);
        glDisable(GL_RASTERIZER_DISCARD);
        glActiveTexture(GL_TEXTURE0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        GlTest::TearDown();
    }

    // One emitter's points, captured: (times, samples, words) per vertex.
    std::vector<uint32_t> runEmitter(MaterialUpdate& material, float prevDt, float dt, uint32_t randomBase,
                                     float systemTime, bool renderHappened, bool generatorsPaused)
    {
        // The points go through the vertex stage and are captured but never rasterised, so
        // runEmitter needs no framebuffer of its own.
        glEnable(GL_RASTERIZER_DISCARD);
        // A core profile does not draw without a vertex array bound, even when the shader reads no
        // attributes.
        glBindVertexArray(vertexArray);
        // The order is fixed by GL: a capture starts on the current program and the program may
        // not change while it is active, so bind comes before beginCapture. finishEmitter ends the
        // capture before the buffer is read.
        material.bind(prevDt, dt, randomBase, systemTime, renderHappened, generatorsPaused);
        material.beginCapture(feedback);
        glDrawArrays(GL_POINTS, 0, Vertices);
        material.finishEmitter();
        glBindVertexArray(0);
        glDisable(GL_RASTERIZER_DISCARD);
        return gl::testing::readBufferWords(buffer, Vertices * 12);
    }

    static float asFloat(uint32_t word)
    {
        // The buffer mixes floats and integers and is read as words. Copying the bytes gives back
        // the float without reading an integer through a float pointer.
        float value = 0;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }

    // Being constexpr, it can also stand in a braced list of floats, as the activity image test
    // does, without a narrowing error.
    static constexpr int Vertices = 3;
    Testing::RecordingChanger changer;
    GLuint buffer = 0;
    GLuint feedback = 0;
    GLuint vertexArray = 0;
};

TEST_F(MaterialUpdateTest, EveryValueAndSamplerReachesTheProgram)
{
    MaterialUpdate material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(UpdateVertex), UpdateFragment, varyings());
    ASSERT_FALSE(built.failed) << built.message;
    EXPECT_EQ(material.material().geometryShader(), 0u);

    // Four different powers of ten, so a value read through the wrong sampler tells which texture
    // arrived there.
    const GLuint turbulence = singleTexel(GL_TEXTURE_3D, 1000);
    const GLuint activity = singleTexel(GL_TEXTURE_2D, 100);
    const GLuint previous = singleTexel(GL_TEXTURE_2D, 1);
    const GLuint current = singleTexel(GL_TEXTURE_2D, 10);
    MaterialUpdate::bindTurbulence(changer, turbulence);
    // Mind the order: the call takes the previous data before the current data, but the current
    // goes on unit 2 and the previous on unit 3, as the log at the end also shows.
    MaterialUpdate::bindPassTextures(changer, activity, previous, current);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE);
    // An unused unit is left active, so a bind made without choosing a unit first does not push
    // out one of the four textures on units 0 to 3.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE4);

    // The previous time step is passed first, while the shader puts the current one in word 0, so
    // swapped deltas would show as 0.25 there. The random base has more significant bits than a
    // float can hold and would come back changed if it were passed as one.
    const std::vector<uint32_t> words = runEmitter(material, 0.25f, 0.5f, 0xDEADBEEF, 7.5f, true, false);
    for (uint32_t v = 0; v < Vertices; ++v) {
        // Twelve words a vertex, in the order given by varyings(). Word 3 is the shader's own 0
        // and is not looked at; word 11 is the vertex number, which shows that each point was
        // captured in its place.
        const uint32_t* vertex = &words[12 * v];
        EXPECT_EQ(asFloat(vertex[0]), 0.5f);
        EXPECT_EQ(asFloat(vertex[1]), 0.25f);
        EXPECT_EQ(asFloat(vertex[2]), 7.5f);
        EXPECT_EQ(asFloat(vertex[4]), 1000.0f) << "turbulence on unit 0";
        EXPECT_EQ(asFloat(vertex[5]), 100.0f) << "activity on unit 1";
        EXPECT_EQ(asFloat(vertex[6]), 10.0f) << "current data on unit 2";
        EXPECT_EQ(asFloat(vertex[7]), 1.0f) << "previous data on unit 3";
        EXPECT_EQ(vertex[8], 0xDEADBEEFu);
        EXPECT_EQ(vertex[9], 1u);
        EXPECT_EQ(vertex[10], 0u);
        EXPECT_EQ(vertex[11], v);
    }
    // The program stays bound after the emitter; blending goes with the pass.
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    // finishPass belongs to the pass, not to an emitter: several emitters can run between
    // bindPassTextures and this call with blending left on.
    MaterialUpdate::finishPass(changer);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    const std::string bind = "beforeBindTexture ";
    // Between "setBlendMode 0" and "setBlend 0" lies a whole emitter, and it adds nothing to the
    // log: bind, beginCapture and finishEmitter do not go through the changer.
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setActiveTexture 0", bind + "1 " + std::to_string(turbulence),
                                                       "setActiveTexture 4", "setActiveTexture 1",
                                                       bind + "0 " + std::to_string(activity), "setActiveTexture 2",
                                                       bind + "0 " + std::to_string(current), "setActiveTexture 3",
                                                       bind + "0 " + std::to_string(previous), "setActiveTexture 4",
                                                       "setBlend 1", "setBlendMode 0", "setBlend 0"}));

    for (GLuint texture : {turbulence, activity, previous, current}) {
        glDeleteTextures(1, &texture);
    }
}

TEST_F(MaterialUpdateTest, FlagsAreZeroOrOne)
{
    MaterialUpdate material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(UpdateVertex), UpdateFragment, varyings()).failed);
    // Both flags are the opposite of the ones in the test above, so the two tests together show
    // each flag as 0 and as 1, and show that they are not swapped.
    const std::vector<uint32_t> words = runEmitter(material, 0, 0, 0, 0, false, true);
    EXPECT_EQ(words[9], 0u);
    EXPECT_EQ(words[10], 1u);
}

TEST_F(MaterialUpdateTest, AProgramWithoutTheOptionalUniformsBinds)
{
    MaterialUpdate material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(PlainVertex), UpdateFragment, varyings()).failed);
    // The base, the time and the flags have no uniform in this program. GL ignores a write to
    // location -1, so they simply go nowhere, while the two deltas still arrive.
    const std::vector<uint32_t> words = runEmitter(material, 0.125f, 2.0f, 9, 3.0f, true, true);
    EXPECT_EQ(asFloat(words[0]), 2.0f);
    EXPECT_EQ(asFloat(words[1]), 0.125f);
}

TEST_F(MaterialUpdateTest, PointsAddUpInTheActivityImage)
{
    MaterialUpdate material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(PlainVertex), UpdateFragment, varyings()).failed);
    GLuint framebuffer = 0;
    GLuint image = 0;
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image, 0);
    glViewport(0, 0, 1, 1);
    glClearColor(0, 0, 0, 0);
    // The image was created without data, so its content is undefined until this clear, and the
    // points are added to what is there.
    glClear(GL_COLOR_BUFFER_BIT);
    // Called for the adding blending; the program here has no samplers, so no textures are needed.
    MaterialUpdate::bindPassTextures(changer, 0, 0, 0);
    glBindVertexArray(vertexArray);
    // The steps of runEmitter written out, but without rasteriser discard: here the points have to
    // reach the framebuffer as well as the capture.
    material.bind(0, 0, 0, 0, false, false);
    material.beginCapture(feedback);
    glDrawArrays(GL_POINTS, 0, Vertices);
    material.finishEmitter();
    MaterialUpdate::finishPass(changer);
    // The three points fall on the one pixel and each adds 1 to every channel: 0 + 1 + 1 + 1 = 3.
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(framebuffer, 1, 1),
              (std::vector<float>{Vertices, Vertices, Vertices, Vertices}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &image);
}

TEST_F(MaterialUpdateTest, ABuildFailureIsPrefixed)
{
    MaterialUpdate material(&changer);
    // The vertex text reads an undeclared name, so the build ends before linking, where the list
    // of captured outputs would matter. That is why the list can be empty.
    const gl::helpers::ErrorResult result = material.init("#version 330 core\nvoid main() { x; }\n", UpdateFragment,
                                                          {});
    ASSERT_TRUE(result.failed);
    EXPECT_EQ(result.message.rfind("Error while initing update material.\nError while compiling vertex shader:\n", 0),
              0u)
        << result.message;
}

} // namespace MaterialUpdateTests

// ---- Render materials ----

namespace MaterialRenderTests {

using gl::testing::glInteger;

// A render stage that reads every uniform of the render pass.
const char* const RenderVertex = R"(#version 330 core
layout (std140) uniform @ContextBlock
{
    vec3 uniCameraPos;
};
uniform sampler2D @uniParticlesDataImage;
uniform uint @uniUpdateProcessDelay;
uniform mat4 @uniModelMatrix;
uniform float @uniSystemTime;
out vec4 tint;
void main()
{
    tint = texelFetch(@uniParticlesDataImage, ivec2(0), 0) + vec4(uniCameraPos, float(@uniUpdateProcessDelay))
           + @uniSystemTime;
    gl_Position = @uniModelMatrix * vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

// The sum uses all three textures and the multiplier, so the linker keeps each of them. A uniform
// that does not affect the output may be dropped, and the tests could not read its value back.
const char* const RenderFragment = R"(#version 330 core
uniform sampler2D @uniTextures[3];
uniform float @uniColorMultiplier;
in vec4 tint;
out vec4 color;
void main()
{
    color = tint * @uniColorMultiplier + texture(@uniTextures[0], vec2(0.5)) + texture(@uniTextures[1], vec2(0.5)) +
            texture(@uniTextures[2], vec2(0.5));
}
)";

// A render stage that reads no camera and has no colour multiplier.
const char* const BareVertex = R"(#version 330 core
void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
    gl_PointSize = 1.0;
}
)";

const char* const BareFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0);
}
)";

const float IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class MaterialRenderTest : public gl::testing::GlTest {
protected:
    // Resets what bind leaves changed when a test does not reach its unbind, and what unbind
    // itself leaves: the program and the active unit stay as bind set them.
    void TearDown() override
    {
        glUseProgram(0);
        glDisable(GL_BLEND);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glCullFace(GL_BACK);
        glActiveTexture(GL_TEXTURE0);
        GlTest::TearDown();
    }

    void init(MaterialRender& material, Context::Api api, bool premultiplied, uint32_t textureCount = 3)
    {
        const gl::helpers::ErrorResult built = material.init(api, premultiplied, Testing::hashedGlsl(RenderVertex),
                                                             Testing::hashedGlsl(RenderFragment), textureCount);
        // The ASSERT leaves only this helper. A calling test goes on after a failed build, so its
        // later failures may be no more than a consequence of this one.
        ASSERT_FALSE(built.failed) << built.message;
    }

    GLint uniformInt(MaterialRender& material, const std::string& name)
    {
        // -1 is not a texture unit. If the location does not exist the query writes nothing and
        // the -1 stays, which no expected value matches.
        GLint value = -1;
        glGetUniformiv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    GLuint uniformUInt(MaterialRender& material, const std::string& name)
    {
        GLuint value = 0;
        // The value is read from the program object, so it does not matter which program is
        // current. An unwritten uniform reads as 0.
        glGetUniformuiv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    float uniformFloat(MaterialRender& material, const std::string& name)
    {
        float value = 0;
        glGetUniformfv(material.material().program(), material.material().uniformLocation(name.c_str()), &value);
        return value;
    }

    float colorMultiplier(MaterialRender& material) { return uniformFloat(material, hashedName("uniColorMultiplier")); }

    Testing::RecordingChanger changer;
};

TEST_F(MaterialRenderTest, BindSetsUnitsUniformsAndState)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    GLuint data = 0;
    // This only reserves a name. The bind inside the material is what makes it a 2D texture, so
    // nothing is bound here beforehand.
    glGenTextures(1, &data);
    glCullFace(GL_BACK);
    // Culling and the depth test start out opposite to what bind should set, so values that merely
    // stayed as they were cannot pass.
    glEnable(GL_DEPTH_TEST);
    // Column-major, a scale of 2, 3, 4 and a translation of 5, 6, 7 in the last column. An
    // identity would look the same transposed; this matrix would not.
    const float model[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    material.bind(data, 2, model, 0.5f);

    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    // Texture i on unit i, the particle data image on unit 3.
    const std::string textures = hashedName("uniTextures");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uniformInt(material, textures + "[" + std::to_string(i) + "]"), i);
    }
    EXPECT_EQ(uniformInt(material, hashedName("uniParticlesDataImage")), 3);
    // The data image's unit comes after the textures, so with three of them it is unit 3. The
    // binding read on the next line is the one of the active unit.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(data));
    GLint binding = -1;
    const GLuint block = glGetUniformBlockIndex(material.material().program(), hashedName("ContextBlock").c_str());
    glGetActiveUniformBlockiv(material.material().program(), block, GL_UNIFORM_BLOCK_BINDING, &binding);
    // The second argument of bind is the binding point of the camera block, and the program's
    // block has to be connected to it.
    EXPECT_EQ(binding, 2);
    std::array<float, 16> matrix{};
    glGetUniformfv(material.material().program(),
                   material.material().uniformLocation(hashedName("uniModelMatrix").c_str()), matrix.data());
    EXPECT_TRUE(std::equal(matrix.begin(), matrix.end(), model));
    // No blend mode is in the log: bind only switches blending on, and the factors are set by the
    // applyBlend call for each run.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setDepthTest 0", "setCullFace 0", "setProgramPointSize 1", "setBlend 1",
                                        "setActiveTexture 3", "beforeBindTexture 0 " + std::to_string(data)}));

    changer.calls.clear();
    material.unbind();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
    // The depth test was on before bind and stays off after unbind. A caller that needs it has to
    // turn it on again itself.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(material.material().program()));
    EXPECT_EQ(changer.calls, (std::vector<std::string>{"setBlend 0", "setCullFace 1", "setProgramPointSize 0"}));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &data);
}

TEST_F(MaterialRenderTest, WithoutTexturesTheDataImageTakesUnitZero)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false, 0);
    // With no textures the unit after them is 0, so the data image moves to the front instead of
    // keeping unit 3.
    material.bind(0, 0, IdentityMatrix, 1.0f);
    EXPECT_EQ(uniformInt(material, hashedName("uniParticlesDataImage")), 0);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // The sampler array is left as the linker made it.
    EXPECT_EQ(uniformInt(material, hashedName("uniTextures") + "[1]"), 0);
    material.unbind();
}

TEST_F(MaterialRenderTest, OnEsProgramPointSizeIsLeftAlone)
{
    MaterialRender material(&changer);
    // The api argument is what matters here. The shaders are still desktop ones on a desktop
    // context, where the point size state exists and can be watched.
    init(material, Context::OpenGLES30, false);
    for (bool enabled : {false, true}) {
        // Tried with the state off and on, because a material that forced it to one fixed value
        // would pass for the other.
        enabled ? glEnable(GL_PROGRAM_POINT_SIZE) : glDisable(GL_PROGRAM_POINT_SIZE);
        material.bind(0, 0, IdentityMatrix, 1.0f);
        EXPECT_EQ(glIsEnabled(GL_PROGRAM_POINT_SIZE), enabled ? GL_TRUE : GL_FALSE);
        material.unbind();
        EXPECT_EQ(glIsEnabled(GL_PROGRAM_POINT_SIZE), enabled ? GL_TRUE : GL_FALSE);
    }
    for (const std::string& call : changer.calls) {
        // The log catches a call that the state checks would miss, such as one that sets the value
        // it already had.
        EXPECT_EQ(call.find("setProgramPointSize"), std::string::npos) << call;
    }
}

TEST_F(MaterialRenderTest, BlendFunctionPerRun)
{
    struct Case {
        bool premultiplied;
        void (MaterialRender::*apply)();
        GLenum source;
        GLenum destination;
    };
    // Premultiplied colours already contain their alpha, so for normal and add the source factor
    // is GL_ONE instead of GL_SRC_ALPHA. Multiply gives the same factors either way.
    const Case cases[] = {
        {false, &MaterialRender::applyBlendNormal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {false, &MaterialRender::applyBlendAdd, GL_SRC_ALPHA, GL_ONE},
        {false, &MaterialRender::applyBlendMultiply, GL_ZERO, GL_SRC_COLOR},
        {true, &MaterialRender::applyBlendNormal, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {true, &MaterialRender::applyBlendAdd, GL_ONE, GL_ONE},
        {true, &MaterialRender::applyBlendMultiply, GL_ZERO, GL_SRC_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.premultiplied << " " << c.source << " " << c.destination);
        MaterialRender material(&changer);
        init(material, Context::OpenGL33Core, c.premultiplied);
        material.bind(0, 0, IdentityMatrix, 1.0f);
        // Overwrites the factors of the previous case with a pair that no case expects, so an
        // apply function that did nothing would be noticed.
        glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR);
        (material.*c.apply)();
        EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(c.source));
        EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), static_cast<GLint>(c.destination));
        material.unbind();
    }
}

TEST_F(MaterialRenderTest, TheColourMultiplierFollowsTheRuns)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 0.5f);
    // bind only remembers the multiplier. Until a run is applied the uniform holds the 0 it got
    // when the program was linked.
    EXPECT_EQ(colorMultiplier(material), 0.0f) << "bind uploads nothing";
    material.applyBlendAdd();
    EXPECT_EQ(colorMultiplier(material), 0.5f);
    material.applyBlendMultiply();
    // A multiply run writes -1 instead of the value given to bind, and the next add run has to
    // write 0.5 back.
    EXPECT_EQ(colorMultiplier(material), -1.0f);
    material.applyBlendAdd();
    EXPECT_EQ(colorMultiplier(material), 0.5f);

    // Runs of one value write the uniform once: a value set behind the material's back stays.
    const GLint location = material.material().uniformLocation(hashedName("uniColorMultiplier").c_str());
    // The program is current since bind, so this writes straight into it. The material last wrote
    // 0.5 and still wants 0.5, so the two normal runs leave the 9 alone.
    glUniform1f(location, 9.0f);
    material.applyBlendNormal();
    material.applyBlendNormal();
    EXPECT_EQ(colorMultiplier(material), 9.0f);
    // A different multiplier makes the next run write the uniform again, which replaces the 9.
    material.bind(0, 0, IdentityMatrix, 0.75f);
    material.applyBlendNormal();
    EXPECT_EQ(colorMultiplier(material), 0.75f);
    material.unbind();
}

TEST_F(MaterialRenderTest, MinusOneHundredFirstIsNotUploaded)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    // The first run after a first bind with -100 writes nothing, so the uniform keeps its 0 from
    // linking.
    material.bind(0, 0, IdentityMatrix, -100.0f);
    material.applyBlendNormal();
    EXPECT_EQ(colorMultiplier(material), 0.0f);
    material.unbind();
}

TEST_F(MaterialRenderTest, UpdateProcessDelay)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 1.0f);
    // Set between bind and unbind, while the material's program is the current one. It is an
    // integer uniform, so it is read back as unsigned.
    material.setUpdateProcessDelay(17);
    EXPECT_EQ(uniformUInt(material, hashedName("uniUpdateProcessDelay")), 17u);
    material.unbind();
}

TEST_F(MaterialRenderTest, SystemTime)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    material.bind(0, 0, IdentityMatrix, 1.0f);
    material.setSystemTime(2.5f);
    EXPECT_EQ(uniformFloat(material, hashedName("uniSystemTime")), 2.5f);
    material.unbind();
}

TEST_F(MaterialRenderTest, AProgramWithoutCameraOrMultiplierStillBlends)
{
    // Without "ContextBlock" there is no block to bind (binding index -1 would be an error), and
    // without "uniColorMultiplier" nothing is written.
    MaterialRender material(&changer);
    ASSERT_FALSE(material.init(Context::OpenGL33Core, false, BareVertex, BareFragment, 0).failed);
    EXPECT_NO_THROW(material.bind(0, 0, IdentityMatrix, 0.5f));
    EXPECT_NO_THROW(material.applyBlendAdd());
    EXPECT_NO_THROW(material.applyBlendMultiply());
    EXPECT_NO_THROW(material.setUpdateProcessDelay(3));
    EXPECT_NO_THROW(material.setSystemTime(3.0f));
    // The blend factors are applied even though this program has no multiplier to go with them.
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_SRC_COLOR);
    material.unbind();
}

TEST_F(MaterialRenderTest, ReleaseGLDropsTheProgram)
{
    MaterialRender material(&changer);
    init(material, Context::OpenGL33Core, false);
    // The name is kept before the release, because afterwards the material reports 0.
    const GLuint program = material.material().program();
    material.releaseGL();
    EXPECT_EQ(material.material().program(), 0u);
    // This holds because the program was not bound: GL only marks a current program for deletion
    // and keeps its name valid until another one is used.
    EXPECT_FALSE(glIsProgram(program));
}

TEST_F(MaterialRenderTest, AttribLocation)
{
    MaterialRender material(&changer);
    // The attribute feeds gl_Position, so the linker keeps it. An unused one could be dropped and
    // would give -1, just like a name that does not exist.
    const char* vertex = "#version 330 core\nin vec4 corner;\nvoid main() { gl_Position = corner; }\n";
    ASSERT_FALSE(material.init(Context::OpenGL33Core, false, vertex, BareFragment, 0).failed);
    EXPECT_GE(material.attribLocation("corner"), 0);
    EXPECT_EQ(material.attribLocation("nothing"), -1);
}

} // namespace MaterialRenderTests

// ---- Layer materials ----
// The depth and age layer passes with shaders that do what the exporter's layer sections do:
// two particle slots per vertex, one captured word of two 16-bit keys.

namespace LayerMaterialsTests {

using gl::testing::glInteger;

// Particle slot s is texel column s of the data image: (x, y, z, alive) in row 0.
const char* const DepthVertex = R"(#version 330 core
uniform sampler2D @uniParticlesDataImage;
uniform sampler2D @uniMinMaxBuf;
uniform vec3 @uniCameraDir;
uniform uint @uniMaxNumParticles;
flat out uint @vsoutDepthLayer;
out vec2 range;

uint layerOf(uint slot, vec2 previous, inout vec2 extent)
{
    vec4 particle = texelFetch(@uniParticlesDataImage, ivec2(int(slot), 0), 0);
    if (particle.w < 0.5) {
        return 1024u;
    }
    float distance = dot(particle.xyz, @uniCameraDir);
    extent = vec2(max(extent.x, -distance), max(extent.y, distance));
    float lowest = -previous.x;
    return uint(floor(clamp((distance - lowest) / (previous.y - lowest), 0.0, 1.0) * 1023.0));
}

void main()
{
    vec2 previous = texelFetch(@uniMinMaxBuf, ivec2(0), 0).rg;
    vec2 extent = vec2(-3.4e38);
    uint first = uint(gl_VertexID) * 2u;
    uint low = layerOf(first, previous, extent);
    uint high = first + 1u < @uniMaxNumParticles ? layerOf(first + 1u, previous, extent) : 0u;
    @vsoutDepthLayer = low | (high << 16);
    range = extent;
    bool live = extent.y > -3.0e38;
    gl_Position = live ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(2.0, 2.0, 0.0, 1.0);
}
)";

// It writes the extent found by the vertex stage: minus the nearest distance in red and the
// farthest in green. Kept in this form, both can be collected by one GL_MAX blend over the points.
const char* const RangeFragment = R"(#version 330 core
in vec2 range;
out vec4 color;
void main()
{
    color = vec4(range, 0.0, 0.0);
}
)";

// Slot s: row 0 holds (emitter index, alive); the age sits in the row of its emitter's
// lifetime displacement.
const char* const AgeVertex = R"(#version 330 core
uniform sampler2D @uniParticlesDataImage;
uniform float @uniMaxAge;
uniform uint @uniMaxNumParticles;
uniform uint @uniLifetimeDisps[2];
flat out uint @vsoutDepthLayer;

uint layerOf(uint slot)
{
    vec4 head = texelFetch(@uniParticlesDataImage, ivec2(int(slot), 0), 0);
    if (head.y < 0.5) {
        return 1024u;
    }
    uint row = @uniLifetimeDisps[int(head.x)];
    float age = texelFetch(@uniParticlesDataImage, ivec2(int(slot), int(row)), 0).x;
    return uint(floor(clamp(age / @uniMaxAge, 0.0, 1.0) * 1023.0));
}

void main()
{
    uint first = uint(gl_VertexID) * 2u;
    uint high = first + 1u < @uniMaxNumParticles ? layerOf(first + 1u) : 0u;
    @vsoutDepthLayer = layerOf(first) | (high << 16);
    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
}
)";

// A colour that differs from the cleared target in red and in alpha, so a single point that
// reaches the framebuffer is seen.
const char* const RedFragment = R"(#version 330 core
out vec4 color;
void main()
{
    color = vec4(1.0, 0.0, 0.0, 1.0);
}
)";

// The captured words of ceil(slots / 2) vertices, read as the 16-bit keys of the slots.
std::vector<uint16_t> keysOf(const std::vector<uint32_t>& words, uint32_t slots)
{
    std::vector<uint16_t> keys(slots);
    // A word holds the first slot's key in its low half, which comes first in memory on a
    // little-endian machine. With an odd number of slots the high half of the last word is not
    // copied: five slots take 10 of 12 bytes.
    std::memcpy(keys.data(), words.data(), slots * sizeof(uint16_t));
    return keys;
}

class LayerMaterialsTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // 64 bytes are the 16 words that draw() reads back, enough for the keys of 32 slots.
        buffer = gl::testing::makeCaptureBuffer(64);
        feedback = gl::testing::makeTransformFeedback(buffer);
        glGenVertexArrays(1, &vertexArray);
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glActiveTexture(GL_TEXTURE0);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteTransformFeedbacks(1, &feedback);
        glDeleteBuffers(1, &buffer);
        for (GLuint texture : textures) {
            glDeleteTextures(1, &texture);
        }
        GlTest::TearDown();
    }

    GLuint texture(int width, int height, const std::vector<float>& texels)
    {
        textures.push_back(gl::testing::makeTextureRGBA32F(width, height, texels));
        // The texture is left unbound, so the pass finds it only by binding the name it was given.
        // The list keeps the name for the teardown, and a test does not delete it.
        glBindTexture(GL_TEXTURE_2D, 0);
        return textures.back();
    }

    // Draws the pass's points between bind and unbind; the words captured.
    std::vector<uint32_t> draw(uint32_t slots, const std::function<void()>& bind, const std::function<void()>& unbind)
    {
        glBindVertexArray(vertexArray);
        // bind receives the feedback object and starts the capture; unbind ends it before the
        // buffer is read. Tests put their checks of the state inside the pass into these two
        // callbacks.
        bind();
        // One point covers two slots, rounded up: five slots need three points.
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>((slots + 1) / 2));
        unbind();
        glBindVertexArray(0);
        // The whole buffer is returned whatever was drawn, so only the words of the points drawn
        // mean anything.
        return gl::testing::readBufferWords(buffer, 16);
    }

    Testing::RecordingChanger changer;
    GLuint buffer = 0;
    GLuint feedback = 0;
    GLuint vertexArray = 0;
    std::vector<GLuint> textures;
};

TEST_F(LayerMaterialsTest, DepthKeysAndTheRangeTexel)
{
    CalcDepthLayersMaterial material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(DepthVertex),
                                                         Testing::hashedGlsl(RangeFragment));
    ASSERT_FALSE(built.failed) << built.message;

    // Five slots (an odd count): distances 2, 5, none, 8, 1 along z.
    const GLuint particles = texture(5, 1, {0, 0, 2, 1, 0, 0, 5, 1, 0, 0, 9, 0, 0, 0, 8, 1, 0, 0, 1, 1});
    // Last frame's range: 0 to 10.
    const GLuint previousRange = texture(1, 1, {0, 10, 0, 0});
    // One texel collects the range of the whole pass: the shader puts each point that has a live
    // slot on it and moves the others outside the view.
    gl::postprocess::FBO range(1, 1, {{GL_RG, GL_RG32F}}, GL_NEAREST, GL_FLOAT, false);
    range.bind();
    const float lowest = std::numeric_limits<float>::lowest();
    // GL_MAX needs a start below any value it may meet. Minus the nearest distance is negative
    // here, so a target cleared to 0 would end up with 0 instead of -1.
    glClearColor(lowest, lowest, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const float cameraDir[3] = {0, 0, 1};
    // Neither GL_MAX, which the pass needs, nor GL_FUNC_ADD, which it should leave behind, so both
    // changes can be seen.
    glBlendEquation(GL_FUNC_SUBTRACT);

    const std::vector<uint32_t> words = draw(
        5,
        [&] {
            material.bind(feedback, particles, previousRange, cameraDir, 5);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_MAX);
        },
        [&] { material.unbind(); });

    // Over the previous range of 0 to 10, distance 2 gives 0.2 * 1023 = 204.6, rounded down to
    // 204; 5 gives 511, 8 gives 818 and 1 gives 102. The dead slot gets 1024.
    EXPECT_EQ(keysOf(words, 5), (std::vector<uint16_t>{204, 511, 1024, 818, 102}));
    // The third point holds slot 4 in its low half. Slot 5 is past the five slots, so its half
    // stays 0, which would read as layer 0 and has to be ignored by the reader.
    EXPECT_EQ(words[2] >> 16, 0u) << "no slot 5";
    const std::vector<float> texel = gl::testing::readPixelsRGBA32F(range.framebuffer(), 1, 1);
    EXPECT_EQ(texel[0], -1.0f) << "minus the nearest distance";
    // The dead slot lies at distance 9 and must not count, so the farthest is 8. This new range
    // does not affect the keys above, which were made with the previous one.
    EXPECT_EQ(texel[1], 8.0f) << "the farthest distance";

    // After unbind: no blending, the equation back to adding, no capture, no program.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glInteger(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(glInteger(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);
    // Blending and its equation were changed during the pass, but the log holds only the texture
    // calls, so the material switches those two without the changer.
    EXPECT_EQ(changer.calls,
              (std::vector<std::string>{"setActiveTexture 0", "beforeBindTexture 0 " + std::to_string(particles),
                                        "setActiveTexture 1", "beforeBindTexture 0 " + std::to_string(previousRange)}));
}

TEST_F(LayerMaterialsTest, AgeKeysNeverReachTheFramebuffer)
{
    CalcAgeLayersMaterial material(&changer);
    const gl::helpers::ErrorResult built = material.init(Testing::hashedGlsl(AgeVertex),
                                                         Testing::hashedGlsl(RedFragment), 2);
    ASSERT_FALSE(built.failed) << built.message;

    // Slots of emitters 0, 1, (dead), 1; emitter 0 keeps its age in row 1, emitter 1 in row 2.
    const GLuint particles = texture(4, 3, {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0,   // row 0
                                            1, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0,   // row 1
                                            9, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0}); // row 2
    // The host's framebuffer, which the pass must leave as it is.
    gl::postprocess::FBO host(1, 1, {{GL_RGBA, GL_RGBA32F}}, GL_NEAREST, GL_FLOAT, false);
    host.bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Turned on here so that the check inside the pass sees bind turn it off.
    glEnable(GL_DEPTH_TEST);

    const std::vector<uint32_t> words = draw(
        4,
        [&] {
            // The maximum age is 10, there are four slots, and the list gives the age row of
            // emitter 0 and of emitter 1.
            material.bind(feedback, particles, 10.0f, 4, {1, 2});
            EXPECT_TRUE(glIsEnabled(GL_RASTERIZER_DISCARD));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        },
        [&] { material.unbind(); });

    // Ages 1, 2, -, 5 of 10 seconds.
    EXPECT_EQ(keysOf(words, 4), (std::vector<uint16_t>{102, 204, 1024, 511}));
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(host.framebuffer(), 1, 1), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), 0);

    // The same program without discard would have drawn there.
    material.material().setRasterizerDiscard(false);
    draw(
        4,
        [&] {
            material.bind(feedback, particles, 10.0f, 4, {1, 2});
        },
        [&] { material.unbind(); });
    EXPECT_EQ(gl::testing::readPixelsRGBA32F(host.framebuffer(), 1, 1), (std::vector<float>{1, 0, 0, 1}));
}

TEST_F(LayerMaterialsTest, AgeDisplacementsUploadTheCommonPrefix)
{
    CalcAgeLayersMaterial material(&changer);
    ASSERT_FALSE(material.init(Testing::hashedGlsl(AgeVertex), Testing::hashedGlsl(RedFragment), 2).failed);
    const GLuint particles = texture(1, 1, {0, 0, 0, 0});
    const std::string disps = hashedName("uniLifetimeDisps");
    auto uploaded = [&](int i) {
        // 99 is none of the uploaded numbers, so a failed query cannot pass for a right value.
        GLuint value = 99;
        glGetUniformuiv(material.material().program(),
                        material.material().uniformLocation((disps + "[" + std::to_string(i) + "]").c_str()), &value);
        return value;
    };
    draw(
        1,
        [&] {
            // The program was built for two emitters and is handed three rows. Only the first two
            // are written; the 6 has no element to go to.
            material.bind(feedback, particles, 1.0f, 1, {4, 5, 6});
        },
        [&] { material.unbind(); });
    EXPECT_EQ(uploaded(0), 4u);
    EXPECT_EQ(uploaded(1), 5u);
    draw(
        1, [&] { material.bind(feedback, particles, 1.0f, 1, {7}); }, [&] { material.unbind(); });
    EXPECT_EQ(uploaded(0), 7u);
    // The shorter list writes only element 0. The program keeps its uniforms between binds, so
    // element 1 still holds the 5 from before.
    EXPECT_EQ(uploaded(1), 5u);
}

TEST_F(LayerMaterialsTest, ReleaseGLAndTheDestructor)
{
    GLuint program = 0;
    {
        CalcDepthLayersMaterial material(&changer);
        ASSERT_FALSE(material.init(Testing::hashedGlsl(DepthVertex), Testing::hashedGlsl(RangeFragment)).failed);
        program = material.material().program();
        material.releaseGL();
        EXPECT_FALSE(glIsProgram(program));
        // A second release finds nothing left to delete and must not raise a GL error. The
        // destructor then runs on the released material as well.
        EXPECT_NO_THROW(material.releaseGL());
    }
    {
        CalcAgeLayersMaterial material(&changer);
        ASSERT_FALSE(material.init(Testing::hashedGlsl(AgeVertex), Testing::hashedGlsl(RedFragment), 2).failed);
        // The name is taken while the material lives; the check after the block shows that its
        // destructor deleted the program without a call to releaseGL.
        program = material.material().program();
    }
    EXPECT_FALSE(glIsProgram(program));
}

// Every material's own sentence around the program's message.
TEST_F(LayerMaterialsTest, BuildFailuresCarryTheMaterialsSentence)
{
    // A vertex stage without the captured output: linking fails.
    const std::string noCapture = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = RedFragment;
    // The expected frame of one message: the text it starts with and the text it ends with. init
    // builds a temporary material and hands back only the result, so each case starts fresh.
    struct Case {
        const char* name;
        std::function<gl::helpers::ErrorResult()> init;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {"update", [&] { return MaterialUpdate(&changer).init(noCapture, fragment, {hashedName("vsoutDepthLayer")}); },
         "Error while initing update material.\nError while linking shader program:\n", ""},
        {"render",
         [&] {
             // This material captures nothing, so the text without the output would link. Its
             // vertex stage is broken instead, which is why its prefix speaks of compiling.
             return MaterialRender(&changer).init(Context::OpenGL33Core, false, "#version 330 core\nx", fragment, 0);
         },
         "Error while compiling vertex shader:\n", "\nError while initing render material."},
        {"depth", [&] { return CalcDepthLayersMaterial(&changer).init(noCapture, fragment); },
         "Error while linking shader program:\n", "\nError while initing depth material."},
        {"age", [&] { return CalcAgeLayersMaterial(&changer).init(noCapture, fragment, 1); },
         "Error while linking shader program:\n", "\nError while initing age layers material."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gl::helpers::ErrorResult result = c.init();
        ASSERT_TRUE(result.failed);
        // rfind from position 0 is a test for how the message starts; the driver's log in the
        // middle is left open.
        EXPECT_EQ(result.message.rfind(c.prefix, 0), 0u) << result.message;
        const std::string suffix = c.suffix;
        // Without this a message shorter than the suffix would make the subtraction below wrap
        // around, and substr would throw.
        ASSERT_GE(result.message.size(), suffix.size());
        EXPECT_EQ(result.message.substr(result.message.size() - suffix.size()), suffix);
        if (suffix.empty()) {
            // The update material puts its sentence in front and nothing behind, so its message
            // has to end as the program's own link error does, with the fragment text.
            EXPECT_EQ(result.message.substr(result.message.size() - fragment.size()), fragment);
        }
    }
}

} // namespace LayerMaterialsTests

// ---- The depth-sorted render strategy ----

namespace RenderDepthSortTests {

using Testing::EffectFixture;
using Testing::FixtureEffect;
using RenderDepthSort = EffectInst::RenderDepthSort;

// A sorted strategy whose GPU finishes only the submissions the test lets finish, and which
// records the slots it reads back.
class ControlledSort : public RenderDepthSort {
public:
    using RenderDepthSort::RenderDepthSort;

    // Ring slots whose submission the GPU is to have finished. The set stays until a test replaces
    // it, so it should name just the slots meant for the next prepare.
    std::set<uint32_t> finished;
    std::vector<uint32_t> reads;

protected:
    bool captureFinished(const RingSlot& ringSlot) override
    {
        // The hook is given a slot and not its number. The number comes from the distance to slot
        // 0, which relies on the ring being one contiguous array.
        const auto index = static_cast<uint32_t>(&ringSlot - &slot(0));
        return finished.count(index) != 0;
    }
    void readBack(uint32_t s) override
    {
        reads.push_back(s);
        // The real read-back still runs, so the keys, indices and runs are those of the slot just
        // recorded.
        RenderDepthSort::readBack(s);
    }
};

// The four numbers that describe the ring after a prepare: the slot submitted last, the slot read
// last, the submissions still waiting, and how many of those count towards the delay. Both slots
// are -1 before the first prepare.
struct RingState {
    int32_t writeSlot;
    int32_t readSlot;
    uint32_t inFlight;
    int32_t updateProcessDelay;

    bool operator==(const RingState&) const = default;
};

RingState ringState(const RenderDepthSort& sort)
{
    // Taken as one value so that a test can compare the whole ring in one line, and a mismatch
    // prints all four numbers through PrintTo.
    return {sort.writeSlot(), sort.readSlot(), sort.inFlight(), sort.updateProcessDelay()};
}

void PrintTo(const RingState& s, std::ostream* out)
{
    *out << "{write " << s.writeSlot << ", read " << s.readSlot << ", in flight " << s.inFlight << ", delay "
         << s.updateProcessDelay << "}";
}

FixtureEffect sortedEffect(uint32_t sortingMode)
{
    FixtureEffect plan;
    plan.sortingMode = sortingMode;
    plan.emitters[0].capacity = 9;
    // The second emitter is copied from the first and then given its own capacity. 9 and 4 make 13
    // slots, so the second emitter starts at slot 9, a number that no power of two would give by
    // accident.
    plan.emitters.push_back(plan.emitters[0]);
    plan.emitters[1].capacity = 4;
    return plan;
}

class RenderDepthSortTest : public Testing::EffectTest {
protected:
    // The effect's own strategy, when it sorts.
    static RenderDepthSort* sortOf(EffectInst& effect)
    {
        // The cast gives null when the effect has another strategy, and the tests use that to tell
        // whether it sorts at all.
        return dynamic_cast<RenderDepthSort*>(effect.renderStrategy());
    }

    // Twelve steps (six particles born), then three transforms seen along the camera direction:
    // the third reads keys of the latest data with the range that data measured.
    static void runThenSettleKeys(EffectInst& effect, const glm::vec3& cameraDir)
    {
        for (int i = 0; i < 12; ++i) {
            update(effect, 1.0f / 60.0f);
        }
        gpuContext()->setCamera(glm::vec3(0, 0, 1), cameraDir, glm::vec3(0, 1, 0), glm::vec3(1, 0, 0), glm::mat4(1.0f),
                                64, 64);
        for (int i = 0; i < 3; ++i) {
            // glFinish makes the submission before it complete, so the next transform can read it
            // instead of waiting a frame. The first transform's pass measures the range, the
            // second makes its keys with that range, and the third reads those keys.
            glFinish();
            effect.setTransform(glm::mat4(1.0f));
        }
    }

    // The (red, green) of a range texture.
    static std::array<float, 2> range(uint32_t texture)
    {
        std::array<float, 2> texel{};
        glBindTexture(GL_TEXTURE_2D, texture);
        // Reads the two float channels straight from the texture, without touching the framebuffer
        // that prepare may have left bound.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, texel.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texel;
    }
};

TEST_F(RenderDepthSortTest, EachSortingModeGetsItsKeysAndOrder)
{
    struct Case {
        uint32_t sortingMode;
        int32_t keyKind;
        bool perEmitter;
    };
    // Mode 1 sorts depth keys over all emitters together and mode 4 the same keys within each
    // emitter. Modes 5 and 6 sort age keys, the oldest or the youngest first, within each emitter.
    for (const Case c : {Case{1, 0, false}, Case{4, 0, true}, Case{5, 1, true}, Case{6, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "sorting mode " << c.sortingMode);
        const EffectFixture fixture(sortedEffect(c.sortingMode));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        RenderDepthSort* sort = sortOf(*effect);
        ASSERT_TRUE(sort);
        EXPECT_EQ(sort->keyKind(), c.keyKind);
        EXPECT_EQ(sort->perEmitter(), c.perEmitter);
        EXPECT_EQ(sort->keys().size(), 13u);
        // Only depth keys need a measured range, so for age keys there is no range texture.
        EXPECT_EQ(sort->rangeTexture(0) != 0, c.keyKind == 0);
    }
    // Sorting modes without a sorting strategy still draw through indices.
    const EffectFixture unsorted(sortedEffect(2));
    EXPECT_FALSE(sortOf(*startEffect(unsorted)));
}

TEST_F(RenderDepthSortTest, TheFirstPrepareReadsSlotZeroAtOnce)
{
    const EffectFixture fixture(sortedEffect(4));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.1f);
    // A second strategy beside the effect's own and not installed in it, so the ring moves only
    // when the test calls prepare.
    ControlledSort sort(RenderDepthSort::DepthKeys, true);
    sort.setOwner(effect.get());
    sort.initGL();
    EXPECT_EQ(ringState(sort), (RingState{-1, -1, 0, 0}));
    // Tells the strategy that the particle data has changed since its last submission; the delay
    // counts from such a step.
    sort.invalidate();
    sort.prepare(glm::mat4(1.0f));
    // Nothing is marked as finished, yet slot 0 is read: the first submission does not wait,
    // because there would be no earlier keys to draw with.
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{0}));
    // The first submission had no fence and counts as made before any step.
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 0, 0}));
    EXPECT_EQ(sort.slot(0).fence, nullptr);
    // Three particles of each emitter at the origin: one layer, slot order, one run per emitter.
    EXPECT_EQ(sort.indexCount(), 6u);
    // A run is its first entry, its length and its blend mode. Each emitter has three particles,
    // so the second run starts at 3; its first entry is slot 9, written as 9 << 8.
    EXPECT_EQ(sort.runs(), (std::vector<SortedRun>{{0, 3, 1}, {3, 3, 1}}));
    EXPECT_EQ(std::vector<uint32_t>(sort.indices().begin(), sort.indices().begin() + 6),
              (std::vector<uint32_t>{0, 256, 512, 9 << 8, 10 << 8, 11 << 8}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, KeysFollowTheDistanceOrTheAgeOfTheParticles)
{
    struct Case {
        uint32_t sortingMode;
        // Slots in drawing order: particles are born in slot order, and the older are farther.
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {1, {0, 1, 2, 3, 4, 5}}, // the farthest first
        {5, {0, 1, 2, 3, 4, 5}}, // the oldest first
        {6, {5, 4, 3, 2, 1, 0}}, // the youngest first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sorting mode " << c.sortingMode);
        FixtureEffect plan;
        plan.sortingMode = c.sortingMode;
        // The particles fly along -z and the camera looks the same way, so an older particle is
        // farther off. Depth order and age order can then be given as simple lists of slots.
        plan.emitters[0].direction = glm::vec3(0.0f, 0.0f, -1.0f);
        plan.emitters[0].speed = 1.0f;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        runThenSettleKeys(*effect, glm::vec3(0.0f, 0.0f, -1.0f));
        RenderDepthSort* sort = sortOf(*effect);
        ASSERT_TRUE(sort);
        const std::vector<uint32_t> words = latestWords(*effect);
        float nearest = INFINITY;
        float farthest = -INFINITY;
        for (uint32_t slot = 0; slot < 16; ++slot) {
            const Testing::Particle p = fixture.particle(words, 0, slot);
            if (p.alive()) {
                // Along the direction (0, 0, -1) the distance is minus z. The camera's position is
                // left out, as a fixed offset would cancel in the ratio below anyway.
                nearest = std::min(nearest, -p.position.z);
                farthest = std::max(farthest, -p.position.z);
            }
        }
        for (uint32_t slot = 0; slot < 16; ++slot) {
            const Testing::Particle p = fixture.particle(words, 0, slot);
            if (!p.alive()) {
                EXPECT_EQ(sort->keys()[slot], 1024) << slot;
                continue;
            }
            // The distance along the camera direction over this frame's range, or the age over
            // the maximum age (1 second).
            const float x = c.sortingMode == 1 ? (-p.position.z - nearest) / (farthest - nearest) : p.age;
            // The shader rounds down to a whole layer, so the key may lie up to one below the
            // exact value.
            EXPECT_NEAR(sort->keys()[slot], x * 1023.0f, 1.0f) << slot;
        }
        ASSERT_EQ(sort->indexCount(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) {
            // The particles have one vertex each, so an entry is just the slot shifted by 8 bits.
            EXPECT_EQ(sort->indices()[i], c.order[i] << 8) << i;
        }
    }
}

TEST_F(RenderDepthSortTest, ACameraDirectionOfNoLengthPutsEveryParticleOnLayerZero)
{
    FixtureEffect plan;
    plan.sortingMode = 1;
    plan.emitters[0].speed = 1.0f;
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    // Not normalised, so no division by zero: every distance is 0.
    runThenSettleKeys(*effect, glm::vec3(0.0f));
    RenderDepthSort* sort = sortOf(*effect);
    ASSERT_TRUE(sort);
    const std::vector<uint32_t> words = latestWords(*effect);
    uint32_t live = 0;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const bool alive = fixture.particle(words, 0, slot).alive();
        live += alive ? 1 : 0;
        // With a distance of 0 for each particle the range is 0 wide. Live particles must still
        // get a real layer, 0, and not the 1024 of slots that are not drawn.
        EXPECT_EQ(sort->keys()[slot], alive ? 0 : 1024) << slot;
    }
    EXPECT_EQ(live, 6u);
    // Minus the nearest distance may be stored as -0, which compares equal to 0.
    EXPECT_EQ(range(sort->rangeTexture(sort->currentRange())), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST_F(RenderDepthSortTest, ARingOfThreeSubmissionsReadsOnlyTheNewestFinished)
{
    const EffectFixture fixture(sortedEffect(5));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    ControlledSort sort(RenderDepthSort::AgeKeysOldestFirst, true);
    sort.setOwner(effect.get());
    sort.initGL();
    // The first submission goes to slot 0 and is read at once. Its entry is then cleared from the
    // record, so that the lists below hold only what the polling reads.
    sort.prepare(glm::mat4(1.0f));
    sort.reads.clear();

    // The GPU falls behind: three submissions go into slots 1, 2 and 0 ...
    for (const RingState expected : {RingState{1, 0, 1, 0}, RingState{2, 0, 2, 0}, RingState{0, 0, 3, 0}}) {
        sort.prepare(glm::mat4(1.0f));
        EXPECT_EQ(ringState(sort), expected);
    }
    EXPECT_TRUE(sort.reads.empty());
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(glIsSync(static_cast<GLsync>(sort.slot(s).fence)), GL_TRUE) << s;
    }
    // ... and with three frames in flight the next prepare neither submits nor reads.
    const void* fence = sort.slot(1).fence;
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 3, 0}));
    EXPECT_TRUE(sort.reads.empty());
    EXPECT_EQ(sort.slot(1).fence, fence);

    // Slots 1 and 2 finish: only the newer, 2, is read; slot 1 takes the next submission.
    sort.finished = {1, 2};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{2}));
    // Slots 1 and 2 leave the queue together, though only slot 2 is read, and slot 1 is submitted
    // again: 3 - 2 + 1 = 2 in flight.
    EXPECT_EQ(ringState(sort), (RingState{1, 2, 2, 0}));
    // The fence goes with the read. Slot 1 has a fence again, but one from its new submission.
    EXPECT_EQ(sort.slot(2).fence, nullptr);
    EXPECT_NE(sort.slot(1).fence, nullptr);

    // Polling starts after the slot read last and stops at the first one not finished.
    sort.finished = {1};
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(sort.reads, (std::vector<uint32_t>{2}));
    // Polling begins at slot 0, the one after slot 2, and finds it unfinished. Slot 1 is finished
    // but newer, so it is not looked at; the new submission fills slot 2 and makes three in
    // flight.
    EXPECT_EQ(ringState(sort), (RingState{2, 2, 3, 0}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, TheUpdateProcessDelayCountsSubmissionsInFlightSinceAStep)
{
    const EffectFixture fixture(sortedEffect(6));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    ControlledSort sort(RenderDepthSort::AgeKeysYoungestFirst, true);
    sort.setOwner(effect.get());
    sort.initGL();
    sort.prepare(glm::mat4(1.0f));
    // Before a step a submission does not count.
    sort.prepare(glm::mat4(1.0f));
    // One submission is in flight, but with no step since the start the delay stays at 0.
    EXPECT_EQ(ringState(sort), (RingState{1, 0, 1, 0}));
    sort.invalidate();
    sort.prepare(glm::mat4(1.0f));
    EXPECT_EQ(ringState(sort), (RingState{2, 0, 2, 1}));
    // Once a step has happened every later submission counts.
    sort.prepare(glm::mat4(1.0f));
    // Slots 1, 2 and 0 are in flight. Slot 1 was submitted before the step, so only the other two
    // count.
    EXPECT_EQ(ringState(sort), (RingState{0, 0, 3, 2}));
    sort.finished = {1, 2};
    sort.prepare(glm::mat4(1.0f));
    // Slots 1 and 2 leave, of which only slot 2 counted, so the delay drops from 2 to 1, and the
    // new submission brings it back to 2.
    EXPECT_EQ(ringState(sort), (RingState{1, 2, 2, 2}));
    sort.finished = {0, 1};
    sort.prepare(glm::mat4(1.0f));
    // Slots 0 and 1 leave and both counted, so the delay falls to 0 before the new submission in
    // slot 2 makes it 1.
    EXPECT_EQ(ringState(sort), (RingState{2, 1, 1, 1}));
    sort.releaseGL();
}

TEST_F(RenderDepthSortTest, ASubmissionMarksEveryEmitterRenderedUntilTheNextUpdate)
{
    const EffectFixture fixture(sortedEffect(1));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_FALSE(effect->emitter(e).renderHappened());
    }
    // Setting the transform is what makes the effect's own strategy submit here, and the flag
    // appears on each emitter although none has a particle yet.
    effect->setTransform(glm::mat4(1.0f));
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_TRUE(effect->emitter(e).renderHappened()) << e;
    }
    update(*effect, 0.1f);
    for (uint32_t e = 0; e < effect->emitterCount(); ++e) {
        EXPECT_FALSE(effect->emitter(e).renderHappened()) << e;
    }
}

TEST_F(RenderDepthSortTest, RangeTargetsStartAtTheLowestFloat)
{
    const EffectFixture fixture(sortedEffect(1));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    RenderDepthSort* sort = sortOf(*effect);
    ASSERT_TRUE(sort);
    constexpr float Lowest = -3.4028235e38f;
    // Ties the written-out number to the limit of the type, so the textures are in effect compared
    // with the lowest float itself.
    EXPECT_EQ(Lowest, std::numeric_limits<float>::lowest());
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(range(sort->rangeTexture(i)), (std::array<float, 2>{Lowest, Lowest})) << i;
    }
    // A pass over no live particle measures nothing: the target it used stays reset.
    effect->setTransform(glm::mat4(1.0f));
    // The first pass writes into target 1, while target 0 serves as the previous range. The two
    // swap roles between passes, so a pass does not read the texture it is drawing to.
    EXPECT_EQ(sort->currentRange(), 1u);
    EXPECT_EQ(range(sort->rangeTexture(1)), (std::array<float, 2>{Lowest, Lowest}));
    // prepare leaves the range target bound with its 1 x 1 viewport.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    // Whoever draws after prepare has to bind its own framebuffer and set its own viewport first.
    EXPECT_NE(framebuffer, 0);
}

TEST_F(RenderDepthSortTest, PendingFencesAreDeletedByReleaseAndByTheDestructor)
{
    const EffectFixture fixture(sortedEffect(4));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "releaseGL" : "destructor");
        auto sort = std::make_unique<ControlledSort>(RenderDepthSort::DepthKeys, true);
        sort->setOwner(effect.get());
        sort->initGL();
        // The first prepare is read at once and keeps no fence. The next three fill slots 1, 2 and
        // 0, so each slot of the ring holds a pending fence.
        for (int frame = 0; frame < 4; ++frame) {
            sort->prepare(glm::mat4(1.0f));
        }
        std::vector<GLsync> fences;
        for (uint32_t s = 0; s < 3; ++s) {
            fences.push_back(static_cast<GLsync>(sort->slot(s).fence));
            ASSERT_EQ(glIsSync(fences.back()), GL_TRUE);
        }
        // Read before the release, which sets the slot's name to 0.
        const uint32_t buffer = sort->slot(0).captureBuffer;
        if (release) {
            sort->releaseGL();
            EXPECT_EQ(sort->slot(0).captureBuffer, 0u);
            // Released: prepare and draw do nothing.
            sort->prepare(glm::mat4(1.0f));
        } else {
            // The qualified call runs only the base class's release and passes over the sorting
            // part. The fences and capture buffers are therefore still there when the destructor
            // has to deal with them alone.
            sort->RenderIndexed::releaseGL();
        }
        sort.reset();
        for (GLsync fence : fences) {
            // glIsSync takes any value, so it can be asked about a fence that has been deleted.
            EXPECT_EQ(glIsSync(fence), GL_FALSE);
        }
        EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    }
}

} // namespace RenderDepthSortTests

// ---- Free rank counts ----

namespace FreeRanksTests {

class FreeRanksTest : public gl::testing::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // The pass is built once per test and shared by each count in it. A fatal failure here
        // keeps the test body from running.
        const gl::helpers::ErrorResult built = pass.init("#version 330 core");
        ASSERT_FALSE(built.failed) << built.message;
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Counting may leave its textures on several units, so the first nine are emptied before
        // the base class tears down.
        for (GLint unit = 0; unit < 9; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        GlTest::TearDown();
    }

    // One emitter of the effect counted: how its free slots are found, and its slots.
    struct Part {
        FreeSlotsOfEmitter::Source source;
        uint32_t slots;
    };

    // The ranks counted of the effect's free slots, its emitters laid out one after the other:
    // marked in the flags image as the update programs mark them, or read from the flags words of
    // records in a data image (free in state 0; live in 2, waiting in 3), records of 2 + e words
    // after five others, the flags in the second.
    std::vector<uint32_t> ranksOf(const std::vector<bool>& free, const std::vector<Part>& parts)
    {
        const auto slots = static_cast<uint32_t>(free.size());
        std::vector<FreeSlotsOfEmitter> emitters;
        // Five filler words keep the first record from starting at word 0, so a count that ignored
        // firstWord would read the wrong words.
        std::vector<uint32_t> words(5, 0xFFFFFFFFu);
        uint32_t first = 0;
        for (size_t e = 0; e < parts.size(); ++e) {
            FreeSlotsOfEmitter emitter;
            emitter.source = parts[e].source;
            emitter.firstSlot = first;
            emitter.firstWord = static_cast<uint32_t>(words.size());
            // Each emitter gets another record size, so using one emitter's size for the next
            // would go wrong.
            emitter.recordWords = 2 + static_cast<uint32_t>(e);
            emitter.flagsWord = 1;
            for (uint32_t i = first; i < first + parts[e].slots; ++i) {
                // The record is filled with set bits first; only its flags word gets real content.
                // A read at the wrong offset finds a state that is not free.
                words.insert(words.end(), emitter.recordWords, 0xFFFFFFFFu);
                // The state sits in the low four bits and the slot number above them. Slot 5 gives
                // 0x50 when free, a live slot 6 gives 0x62 and a waiting slot 7 gives 0x73, so a
                // comparison of the whole word with 0 would miss free slots.
                words[words.size() - emitter.recordWords + 1] = (i << 4) | (free[i] ? 0u : 2u + i % 2);
            }
            emitters.push_back(emitter);
            first += parts[e].slots;
        }
        // The parts have to cover the pattern exactly; otherwise the indices below would not match
        // the slots.
        EXPECT_EQ(first, slots);
        FreeRanks ranks(slots, emitters);
        // The image can hold more texels than there are slots. Those past the end stay 0, so they
        // do not count as free.
        std::vector<uint32_t> texels(size_t{ranks.flagsWidth()} * ranks.flagsHeight(), 0u);
        for (size_t i = 0; i < free.size(); ++i) {
            // Marks are written for each slot whatever its emitter's source. A slot of an emitter
            // with no source therefore looks free here and in the records, and must still not be
            // counted.
            texels[i] = free[i] ? 1u : 0u;
        }
        ranks.beginMarking();
        glBindTexture(GL_TEXTURE_2D, ranks.flagsImage());
        // The packed format takes one 32-bit word a texel with red in the lowest ten bits, so the
        // value 1 is the smallest step of red and leaves the other channels 0.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(ranks.flagsWidth()),
                        static_cast<GLsizei>(ranks.flagsHeight()), GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV,
                        texels.data());
        // The data image in rows of 1000 words.
        const GLuint data = Testing::makeDataImage(std::move(words), 1000, 0xFFFFFFFFu);
        ranks.count(pass, changer, data);
        const uint32_t above = levelsAbove((slots + 31) / 32);
        // One pass packs the flags into words of 32. With no level above them one more pass gives
        // the counts; otherwise each level costs two passes.
        EXPECT_EQ(ranks.passCount(), 1 + (above == 0 ? 1u : 2 * above)) << slots;
        glDeleteTextures(1, &data);
        return freeSlotsBefore(ranks, slots);
    }

    // The free slots before each slot as an update program reads them from the rank image: the
    // count before the slot's word of 32 and the bits below the slot's in the word.
    static std::vector<uint32_t> freeSlotsBefore(const FreeRanks& ranks, uint32_t slots)
    {
        // A texel holds two numbers: the 32 flag bits of a word and the count of free slots before
        // that word.
        std::vector<uint32_t> texels(size_t{ranks.rankWidth()} * ranks.rankHeight() * 2);
        glBindTexture(GL_TEXTURE_2D, ranks.rankImage());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG_INTEGER, GL_UNSIGNED_INT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        std::vector<uint32_t> before;
        for (uint32_t i = 0; i < slots; ++i) {
            const uint32_t bits = texels[2 * (i / 32)];
            // Keeps the bits below the slot's own. Slot 37 is bit 5 of word 1, so the mask is
            // 0x1F; for bit 0 the mask is 0 and the stored count stands alone.
            const uint32_t below = bits & ((1u << (i % 32)) - 1u);
            before.push_back(texels[2 * (i / 32) + 1] + static_cast<uint32_t>(std::popcount(below)));
        }
        return before;
    }

    // Checks the counts of the free slots of the emitters that are counted.
    static void expectRanks(const std::vector<uint32_t>& counted, const std::vector<bool>& free,
                            const std::vector<Part>& parts)
    {
        uint32_t before = 0;
        uint32_t slot = 0;
        for (const Part& part : parts) {
            for (uint32_t end = slot + part.slots; slot < end; ++slot) {
                // Compared before the slot itself is added, since a slot counts only those before
                // it. The check stops at the first mismatch, because each later count would most
                // likely be off as well.
                if (counted[slot] != before) {
                    ADD_FAILURE() << "slot " << slot << ": " << counted[slot] << ", not " << before;
                    return;
                }
                // A free slot of an emitter without a source adds nothing, but it still has a
                // count of its own to compare.
                before += free[slot] && part.source != FreeSlotsOfEmitter::Source::None ? 1u : 0u;
            }
        }
    }

    static uint32_t levelsAbove(uint32_t entries)
    {
        uint32_t levels = 0;
        // Rounds up when groups are formed, and stops as soon as the entries fit into one group,
        // so a level that is filled exactly needs no further one above it.
        for (; entries > FreeRankFanIn; entries = (entries + FreeRankFanIn - 1) / FreeRankFanIn) {
            ++levels;
        }
        return levels;
    }

    GLRenderStateChanger changer;
    FreeRankPass pass;
};

// Each slot learns the free slots before it, against the CPU's prefix sums: at the sizes where a
// word of flags or a level of the pyramid fills up or spills into one more entry or one more row,
// for no slot, every slot, every other one and slots drawn at random, marked or read from their
// records.
TEST_F(FreeRanksTest, EachSlotCountsTheFreeSlotsBeforeIt)
{
    using Source = FreeSlotsOfEmitter::Source;
    // A fixed seed, so a failure comes back with the same pattern on the next run.
    std::mt19937 draw(11u);
    for (const uint32_t slots : {1u, 31u, 32u, 33u, 2047u, 2048u, 2049u, 131072u, 131073u, 300001u}) {
        // Four patterns of the same length. The first is left at false and stands for no free slot
        // at all.
        std::vector<std::vector<bool>> patterns(4, std::vector<bool>(slots));
        for (uint32_t i = 0; i < slots; ++i) {
            patterns[1][i] = true;
            patterns[2][i] = i % 2 == 1;
            patterns[3][i] = draw() % 3 != 0;
        }
        for (size_t p = 0; p < patterns.size(); ++p) {
            // The same pattern goes through both ways of finding free slots, and both must give
            // the same prefix sums.
            for (const Source source : {Source::Marked, Source::Records}) {
                SCOPED_TRACE(testing::Message() << slots << " slots, pattern " << p
                                                << (source == Source::Marked ? ", marked" : ", records"));
                const std::vector<Part> parts = {{source, slots}};
                expectRanks(ranksOf(patterns[p], parts), patterns[p], parts);
            }
        }
    }
}

// The emitters of an effect, each read its own way: records of their own sizes, marked flags, an
// emitter counted nowhere, and emitters without slots between them.
TEST_F(FreeRanksTest, EveryEmitterIsReadItsOwnWay)
{
    using Source = FreeSlotsOfEmitter::Source;
    // Parts of 0 slots share their first slot with the next emitter, and lengths such as 37 and 63
    // make an emitter begin in the middle of a word of 32, so one word can mix flags found in
    // different ways.
    const std::vector<std::vector<Part>> effects = {
        {{Source::Records, 100},
         {Source::None, 37},
         {Source::Marked, 0},
         {Source::Marked, 300},
         {Source::Records, 5000}},
        {{Source::Marked, 0}, {Source::Records, 0}, {Source::Records, 64}, {Source::None, 1}, {Source::Marked, 63}},
        {{Source::None, 4000}, {Source::Records, 130}},
    };
    std::mt19937 draw(5u);
    for (size_t e = 0; e < effects.size(); ++e) {
        SCOPED_TRACE(testing::Message() << "effect " << e);
        uint32_t slots = 0;
        for (const Part& part : effects[e]) {
            slots += part.slots;
        }
        std::vector<bool> free(slots);
        for (uint32_t i = 0; i < slots; ++i) {
            free[i] = draw() % 2 == 0;
        }
        expectRanks(ranksOf(free, effects[e]), free, effects[e]);
    }
}

// The passes leave no GL error, and the targets go with the counts.
TEST_F(FreeRanksTest, TheTargetsGoWithTheCounts)
{
    const std::set<uint32_t> before = gl::testing::liveTextures();
    {
        const FreeSlotsOfEmitter emitter{FreeSlotsOfEmitter::Source::Marked, 0, 0, 1, 0};
        FreeRanks ranks(5000, {&emitter, 1});
        EXPECT_TRUE(ranks.marked());
        ranks.beginMarking();
        // The only emitter is marked, so no record is read and no data image has to be given.
        ranks.count(pass, changer, 0);
        // 157 words of flags, three sums above them.
        EXPECT_EQ(ranks.passCount(), 3u);
    }
    // Compared after the block has ended, so it is the destructor of FreeRanks that must have
    // deleted the flags, sums and rank images.
    EXPECT_EQ(gl::testing::liveTextures(), before);
}

} // namespace FreeRanksTests

} // namespace
} // namespace GPU33
