/*
 * Builds small effects from fixture plans, steps them, and checks how they are drawn, from the
 * grouping of emitters into draw runs down to single pixels. A plan becomes a source, the source a
 * model and the model an instance, which must be restarted before it is updated and given a
 * transform before it is rendered. The pixel tests render into an 8-bit off-screen target and read
 * it back, so expected colours are blend sums worked out by hand on a 0 to 255 scale. Other tests
 * drive the indexed draw strategy directly and read its index buffer and vertex array. The fixture
 * class owns one white texture, which leaves a particle's own colour unchanged when it is sampled.
 */
#include "gpu33/v1.0/runtime/renderer/material_render.h"
#include "gpu33/v1.0/runtime/renderer/render.h"
#include "gpu33/v1.0/runtime/renderer/render_indexed_no_sort.h"

#include "gpu33/v1.0/runtime/renderer/source/unique_identifier.h"

#include "effect_test.h"
#include "recording_changer.h"

#include "gl/postprocess/fbo.h"
#include "gl/testing/readback.h"
#include "qt_ext/testing/qt_test_files.h"
#include "utils/testing/test_files.h"

#include <GL/glew.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace GPU33 {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// type it prints. Inside the unnamed namespace below it would not be found, and a failed
// comparison would print raw bytes.
void PrintTo(const EffectInst::Render::DrawRun& run, std::ostream* out)
{
    *out << "{blend " << run.blendMode;
    // The second number is a count, not an end: a run of vertices 65 to 184 prints as [65, 120).
    for (const auto& [first, count] : run.ranges) {
        *out << " [" << first << ", " << count << ")";
    }
    *out << "}";
}

namespace {

using Testing::EffectFixture;
using Testing::FixtureEffect;
using Testing::FixtureEmitter;
using Testing::Identity;
using Testing::NoPosition;
using Testing::NoRotation;
using DrawRun = EffectInst::Render::DrawRun;
using Numbering = EffectInst::Render::Numbering;

// These are the numbers an emitter carries in its plan. The state changer receives others for
// them: 0 arrives as setBlendMode 1, 1 as 3 and 2 as 4, and the unnamed modes 3 and 7 arrive as 1,
// like Normal.
constexpr int32_t Normal = 0;
constexpr int32_t Add = 1;
constexpr int32_t Multiply = 2;

using Rgb = std::array<int, 3>;

// Adds to the effect fixture a white texture and the helpers for rendering a frame, looking up a
// pixel by position and building models that need no program.
class RenderTest : public Testing::EffectTest {
protected:
    // The texture is made after the base's set-up and deleted before its tear-down, so its name is
    // used only while the base's GL context exists.
    void SetUp() override
    {
        EffectTest::SetUp();
        white = gl::testing::makeTextureRGBA32F(1, 1, {1, 1, 1, 1});
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override
    {
        glDeleteTextures(1, &white);
        EffectTest::TearDown();
    }

    // A frame of the effect on a square target cleared to `background`, seen through an identity
    // camera, its texture white: RGBA8, bottom row first.
    std::vector<uint8_t> frame(Context& context, EffectInst& effect, int size, const glm::vec3& background)
    {
        // Eight bits a channel round every result to a step of 1/255: a background of 0.2 is
        // stored as 51, the number the expectations build on.
        gl::postprocess::FBO target(size, size, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
        target.bind();
        glClearColor(background.r, background.g, background.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // With an identity view-projection and an identity transform, effect positions are already
        // clip coordinates. A particle at x = 0.45 therefore appears where pixel() looks for 0.45.
        context.setCamera(glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0),
                          glm::mat4(1.0f), static_cast<uint32_t>(size), static_cast<uint32_t>(size));
        context.bindContextBlock();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white);
        // An instance that was never given a transform draws nothing, so this must come before
        // render().
        effect.setTransform(glm::mat4(1.0f));
        effect.render();
        glBindTexture(GL_TEXTURE_2D, 0);
        std::vector<uint8_t> pixels = gl::testing::readPixelsRGBA8(target.framebuffer(), size, size);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return pixels;
    }

    // Maps clip coordinates to a texel without flipping, since the rows come bottom first. At size
    // 64, (0.45, 0) gives column 46 and row 32, byte (32 * 64 + 46) * 4 = 8376. Coordinates must
    // stay below 1, because 1 itself gives a column or row equal to the size, one past the last.
    static Rgb pixel(const std::vector<uint8_t>& pixels, int size, float x, float y)
    {
        const int column = static_cast<int>((x + 1.0f) * 0.5f * static_cast<float>(size));
        const int row = static_cast<int>((y + 1.0f) * 0.5f * static_cast<float>(size));
        const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(size) + static_cast<size_t>(column)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // A difference of 2 is allowed because many expected values lie between two bytes: half of 51
    // is 25.5 and may be stored as 25 or 26.
    static void expectNear(const Rgb& actual, const Rgb& expected, const char* what)
    {
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual[c], expected[c], 2) << what << " channel " << c;
        }
    }

    // An effect of emitters (capacity, vertices per particle, blend mode) with no texture: a model
    // without render program, enough for the draw runs.
    static std::shared_ptr<EffectModel> runsModel(bool points, const std::vector<std::array<int32_t, 3>>& emitters)
    {
        FixtureEffect effect;
        effect.pointSprites = points;
        effect.textures = {};
        // A default plan already has one emitter, which would otherwise stand before the ones
        // given here and shift every vertex number.
        effect.emitters.clear();
        for (const auto& [capacity, vertices, blend] : emitters) {
            FixtureEmitter e;
            e.capacity = capacity;
            e.verticesPerParticle = vertices;
            e.blendMode = blend;
            effect.emitters.push_back(e);
        }
        return makeModel(EffectFixture(effect).source());
    }

    uint32_t white = 0;
};

// Neighbouring emitters of one blend mode share a draw run, and the two numberings differ in what
// a skipped emitter costs. With vertex ids, an emitter of no vertices still takes one number per
// particle; in an index buffer of quads it takes no entries.
TEST_F(RenderTest, DrawRunsFollowTheBlendModesAndTheProgramsVertexNumbers)
{
    // The two lists hold the expected runs of the same emitters under the two ways of numbering
    // vertices.
    struct Case {
        const char* what;
        bool points;
        std::vector<std::array<int32_t, 3>> emitters;
        std::vector<DrawRun> byVertexId;
        std::vector<DrawRun> byIndexBuffer;
    };
    // In the second case 10 particles of 6 vertices take 0 to 59, the 5 undrawn ones 60 to 64, so
    // the next range starts at 65. Through the index buffer it starts at 60 and the two ranges
    // fuse into 180. Point sprites get an index per slot even when undrawn, so there both
    // numberings leave the gap 30 to 34.
    const std::vector<Case> cases = {
        {"add, add, normal, add: three draws from 0, c1+c2 and c1+c2+c3",
         false,
         {{10, 6, Add}, {20, 6, Add}, {5, 6, Normal}, {7, 6, Add}},
         {{Add, {{0, 180}}}, {Normal, {{180, 30}}}, {Add, {{210, 42}}}},
         {{Add, {{0, 180}}}, {Normal, {{180, 30}}}, {Add, {{210, 42}}}}},
        {"an emitter drawn with no vertices joins its neighbours",
         false,
         {{10, 6, Add}, {5, 0, Normal}, {20, 6, Add}},
         {{Add, {{0, 60}, {65, 120}}}},
         {{Add, {{0, 180}}}}},
        {"every emitter drawn with no vertices", false, {{10, 0, Add}, {5, 0, Normal}}, {}, {}},
        {"an emitter without particles changes no blend mode",
         false,
         {{10, 6, Add}, {0, 6, Normal}, {20, 6, Add}},
         {{Add, {{0, 180}}}},
         {{Add, {{0, 180}}}}},
        {"point sprites: one vertex a particle",
         true,
         {{10, 6, Add}, {20, 6, Normal}, {5, 0, Add}, {7, 6, Normal}, {3, 6, Multiply}},
         {{Add, {{0, 10}}}, {Normal, {{10, 20}, {35, 7}}}, {Multiply, {{42, 3}}}},
         {{Add, {{0, 10}}}, {Normal, {{10, 20}, {35, 7}}}, {Multiply, {{42, 3}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<EffectModel> model = runsModel(c.points, c.emitters);
        ASSERT_TRUE(model);
        EXPECT_EQ(EffectInst::Render::drawRuns(*model, Numbering::VertexId), c.byVertexId);
        EXPECT_EQ(EffectInst::Render::drawRuns(*model, Numbering::IndexBuffer), c.byIndexBuffer);
    }
}

// Runs are split by the emitter's own blend number, before it is translated for the changer. That
// is why modes 3 and 7 make two draws although both set mode 1, while two neighbouring Add
// emitters make one.
TEST_F(RenderTest, OneBlendModeAndDrawPerRun)
{
    Testing::RecordingChanger changer;
    auto context = std::make_shared<Context>(&changer);
    // A result that tests true means failure here, hence the inverted assertion.
    ASSERT_FALSE(context->init(Context::OpenGL33Core, false));
    struct Case {
        std::vector<int32_t> blendModes;
        int32_t vertices;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{Add, Add, Normal, Add},
         6,
         {"setBlendMode 3", "beforeDraw", "setBlendMode 1", "beforeDraw", "setBlendMode 3", "beforeDraw"}},
        {{Multiply, 3, 7},
         6,
         {"setBlendMode 4", "beforeDraw", "setBlendMode 1", "beforeDraw", "setBlendMode 1", "beforeDraw"}},
        {{Add, Normal}, 0, {}},
    };
    for (const Case& c : cases) {
        FixtureEffect plan;
        plan.pointSprites = false;
        // Each emitter starts from the fixture's defaults, and the loop below changes just what
        // decides the runs: the blend mode and the vertex count.
        plan.emitters.assign(c.blendModes.size(), FixtureEmitter{});
        for (size_t i = 0; i < c.blendModes.size(); ++i) {
            plan.emitters[i].blendMode = c.blendModes[i];
            plan.emitters[i].verticesPerParticle = c.vertices;
        }
        EffectModel::Created created = EffectModel::create(context, EffectFixture(plan).source());
        ASSERT_TRUE(created.model) << created.error;
        EffectInst effect(created.model);
        effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
        context->bindContextBlock();
        effect.setTransform(glm::mat4(1.0f));
        // Cleared right before render(), because the changer has been logging since the context
        // was made: its initialisation alone reports 64 draws for the noise texture.
        changer.calls.clear();
        effect.render();
        std::vector<std::string> calls;
        for (const std::string& call : changer.calls) {
            // Texture binds reach the same log. Dropping them leaves the alternation of blend mode
            // and draw, which is what the case lists.
            if (call.starts_with("setBlendMode") || call == "beforeDraw") {
                calls.push_back(call);
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
    // Released by hand while the changer is still alive; the context holds a pointer to it, and
    // the effects of the loop are already gone.
    context->releaseGL();
}

// Four emitters born at the centre, moving right, left, up and down, one particle each.
FixtureEffect fourDirections(bool points, uint32_t sortingMode)
{
    FixtureEffect plan;
    plan.pointSprites = points;
    plan.sortingMode = sortingMode;
    plan.emitters.assign(4, FixtureEmitter{});
    // Blend mode, colour and direction of each emitter. The blue one has alpha 0.5, so its result
    // mixes with the background, and the last uses the unnamed mode 3, which has to look like
    // Normal.
    const std::array<std::tuple<int32_t, glm::vec4, glm::vec3>, 4> looks = {{
        {Add, {0.5f, 0.0f, 0.0f, 1.0f}, {1, 0, 0}},
        {Normal, {0.0f, 0.0f, 1.0f, 0.5f}, {-1, 0, 0}},
        {Multiply, {0.5f, 1.0f, 1.0f, 1.0f}, {0, 1, 0}},
        {3, {0.0f, 1.0f, 0.0f, 1.0f}, {0, -1, 0}},
    }};
    for (size_t i = 0; i < 4; ++i) {
        FixtureEmitter& e = plan.emitters[i];
        std::tie(e.blendMode, e.color, e.direction) = looks[i];
        // One birth a second gives each emitter a single particle at the times the pixel test
        // uses, 0.5 s and 1.4 s. At speed 0.5 that particle covers 0.45 in the 0.9 s between them.
        e.rate = 1.0f;
        e.speed = 0.5f;
        e.size = 8.0f;
        e.capacity = 4;
    }
    return plan;
}

// Points and quads, each drawn directly and through an index buffer, must give the same picture. A
// sorting mode of 2 or 3 takes the indexed path without building a layers program.
TEST_F(RenderTest, ParticlesAppearWhereTheEffectPutsThemInTheirBlendModes)
{
    constexpr int Size = 64;
    const glm::vec3 background(0.2f);
    struct Case {
        const char* what;
        bool points;
        uint32_t sortingMode;
    };
    const Case cases[] = {{"point sprites", true, 0},
                          {"quads", false, 0},
                          {"point sprites through indices", true, 2},
                          {"quads through indices", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectFixture fixture(fourDirections(c.points, c.sortingMode));
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        // Born in the first step, 0.9 s old after the second: 0.45 from the centre.
        update(*effect, 0.5f);
        update(*effect, 0.9f);
        // Checked before any pixel, so that a failure tells a wrong simulation from a wrong
        // drawing.
        EXPECT_EQ(fixture.liveParticles(latestWords(*effect)), 4u);

        std::vector<uint8_t> pixels = frame(*gpuContext(), *effect, Size, background);
        // Add gives 0.5 * 255 + 51 = 178.5 in red and leaves 51 elsewhere. Normal at alpha 0.5
        // gives 127.5 + 25.5 = 153 in blue and 25.5 elsewhere. Multiply halves red to 25.5 and
        // keeps the channels whose factor is 1.
        expectNear(pixel(pixels, Size, 0.45f, 0), {179, 51, 51}, "add: background + red");
        expectNear(pixel(pixels, Size, -0.45f, 0), {26, 26, 153}, "normal: half blue");
        expectNear(pixel(pixels, Size, 0, 0.45f), {26, 51, 51}, "multiply: background times the colour");
        expectNear(pixel(pixels, Size, 0, -0.45f), {0, 255, 0}, "blend mode 3 as normal");
        // The particles were born here and have moved on, so a colour at the centre would mean a
        // wrong age or speed.
        expectNear(pixel(pixels, Size, 0, 0), {51, 51, 51}, "nothing at the centre");
        expectNear(pixel(pixels, Size, 0.3f, 0.3f), {51, 51, 51}, "nothing between them");

        // The colour multiplier scales normal and add runs, not multiply runs.
        effect->setColorMultiplier(0.5f);
        // The effect is not updated between the two frames, so the multiplier alone changes the
        // picture. Add becomes 63.75 + 51 = 114.75. Normal becomes 63.75 + 25.5 = 89.25 in blue:
        // its alpha is not scaled, so the background is still halved.
        pixels = frame(*gpuContext(), *effect, Size, background);
        expectNear(pixel(pixels, Size, 0.45f, 0), {115, 51, 51}, "add at half");
        expectNear(pixel(pixels, Size, -0.45f, 0), {26, 26, 89}, "normal at half");
        expectNear(pixel(pixels, Size, 0, 0.45f), {26, 51, 51}, "multiply unchanged");
    }
}

// A particle's texture index goes through the model's index table to a sampler. The white particle
// colours let the texture's colour through unchanged, so the pixel tells which sampler was read.
TEST_F(RenderTest, EachParticleSamplesTheTextureItsIndexNames)
{
    constexpr int Size = 32;
    FixtureEffect plan = fourDirections(true, 0);
    plan.textures = {"smoke.png", "spark.png"};
    // Keeps the emitters moving right and left, which end at x = 0.45 and x = -0.45.
    plan.emitters.resize(2);
    plan.emitters[0].blendMode = Normal;
    plan.emitters[0].color = glm::vec4(1.0f);
    plan.emitters[1].blendMode = Normal;
    plan.emitters[1].color = glm::vec4(1.0f);
    plan.emitters[1].textureIndex = 1;
    const EffectFixture fixture(plan);
    // Three samplers; texture 0 samples sampler 2, texture 1 sampler 0.
    const std::array<int32_t, 2> indices = {2, 0};
    const EffectModel::Created created = EffectModel::create(gpuContext(), fixture.source(), {}, 3, indices);
    ASSERT_TRUE(created.model) << created.error;
    EffectInst effect(created.model);
    effect.restart(glm::vec3(0.0f), Identity, glm::vec3(0.0f));
    update(effect, 0.5f);
    update(effect, 0.9f);

    // Red, green and blue stand on units 0, 1 and 2. Green belongs to sampler 1, which the table
    // does not name, so it should not turn up at either particle.
    const std::array<uint32_t, 3> textures = {gl::testing::makeTextureRGBA32F(1, 1, {1, 0, 0, 1}),
                                              gl::testing::makeTextureRGBA32F(1, 1, {0, 1, 0, 1}),
                                              gl::testing::makeTextureRGBA32F(1, 1, {0, 0, 1, 1})};
    gl::postprocess::FBO target(Size, Size, {{GL_RGBA, GL_RGBA8}}, GL_NEAREST, GL_UNSIGNED_BYTE, false);
    target.bind();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gpuContext()->setCamera(glm::vec3(0.0f), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0),
                            glm::mat4(1.0f), Size, Size);
    gpuContext()->bindContextBlock();
    for (GLenum unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
    }
    effect.setTransform(glm::mat4(1.0f));
    effect.render();
    const std::vector<uint8_t> pixels = gl::testing::readPixelsRGBA8(target.framebuffer(), Size, Size);
    expectNear(pixel(pixels, Size, 0.45f, 0), {0, 0, 255}, "texture 0: sampler 2");
    expectNear(pixel(pixels, Size, -0.45f, 0), {255, 0, 0}, "texture 1: sampler 0");
    for (GLenum unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDeleteTextures(3, textures.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Without textures the model has no render program, and render() has to cope with that by leaving
// the target as it was cleared.
TEST_F(RenderTest, AnEffectWithoutTexturesDrawsNothing)
{
    FixtureEffect plan = fourDirections(true, 0);
    plan.textures = {};
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    update(*effect, 0.5f);
    const std::vector<uint8_t> pixels = frame(*gpuContext(), *effect, 16, glm::vec3(0.2f));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Red alone is enough: each of the four looks changes a red of 51, by adding to it,
        // halving it or covering it with 0.
        ASSERT_EQ(pixels[i], 51) << i / 4;
    }
}

// An index holds the slot in its upper 24 bits and the vertex in its lower 8. Slots are counted
// across all emitters, drawn or not, so the numbers still match the particles when an emitter is
// skipped.
TEST_F(RenderTest, IndicesNameEverySlotAndVertexInOrder)
{
    for (const bool points : {true, false}) {
        SCOPED_TRACE(points ? "points" : "quads");
        FixtureEffect plan = fourDirections(points, 1);
        plan.emitters.resize(3);
        plan.emitters[0].capacity = 2;
        plan.emitters[1].capacity = 3;
        plan.emitters[1].verticesPerParticle = 0;
        plan.emitters[2].capacity = 1;
        const EffectFixture fixture(plan);
        const std::unique_ptr<EffectInst> effect = startEffect(fixture);
        EffectInst::RenderIndexedNoSort strategy;
        // The owner has to be set before initGL(), which takes no arguments and builds the indices
        // from the owner's emitters.
        strategy.setOwner(effect.get());
        strategy.initGL();
        std::vector<uint32_t> expected;
        if (points) {
            // Point sprites give every slot one entry with vertex 0, also slots 2 to 4 of the
            // emitter with no vertices.
            expected = {0 << 8, 1 << 8, 2 << 8, 3 << 8, 4 << 8, 5 << 8};
        } else {
            // With quads those slots get no entries, yet they are counted: the third emitter's
            // particle is slot 5, and its first index is 5 << 8 = 1280.
            for (uint32_t slot : {0u, 1u, 5u}) {
                for (uint32_t vertex = 0; vertex < 6; ++vertex) {
                    expected.push_back(slot << 8 | vertex);
                }
            }
        }
        EXPECT_EQ(strategy.indices(), expected);
        EXPECT_EQ(gl::testing::readBufferWords(strategy.indexBuffer(), expected.size()), expected);

        // The program knows the attribute by its hashed name. A location of -1 would mean that the
        // linked program does not use it, and the query below would make no sense.
        const int32_t location = effect->model().renderMaterial()->attribLocation(hashedName("inPartIndex").c_str());
        ASSERT_GE(location, 0);
        // Whether an attribute array is enabled is a property of the vertex array object, so the
        // strategy's own has to be bound while asking.
        glBindVertexArray(strategy.vertexArray());
        GLint enabled = 0;
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glBindVertexArray(0);
        EXPECT_EQ(enabled, GL_TRUE);

        // Taken before the release, which resets the strategy's names to 0; the second release
        // must then find nothing to delete.
        const uint32_t buffer = strategy.indexBuffer();
        strategy.releaseGL();
        EXPECT_FALSE(glIsBuffer(buffer));
        EXPECT_EQ(strategy.vertexArray(), 0u);
        strategy.releaseGL();
    }
}

// Sorting mode 0 gives a program without the particle index input, so no location exists to
// enable. The loop asks every location the driver offers, and the draw then runs without any
// attribute.
TEST_F(RenderTest, AProgramWithoutParticleIndicesLeavesTheAttributeOff)
{
    const EffectFixture fixture(fourDirections(true, 0));
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    EffectInst::RenderIndexedNoSort strategy;
    strategy.setOwner(effect.get());
    strategy.initGL();
    glBindVertexArray(strategy.vertexArray());
    GLint maxAttributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttributes);
    for (GLint location = 0; location < maxAttributes; ++location) {
        GLint enabled = 0;
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE) << location;
    }
    glBindVertexArray(0);
    // The strategy is drawn here without the effect's render() around it, so the program, data
    // image and camera block have to be bound by hand.
    MaterialRender& material = *effect->model().renderMaterial();
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    material.bind(effect->latestDataImage(), gpuContext()->contextBlockBinding(), transform, 1.0f);
    strategy.draw();
    material.unbind();
    strategy.releaseGL();
}

// A moving effect of three emitters after a second and a half, kept as a picture to look at.
TEST_F(RenderTest, AFrameOfAMovingEffect)
{
    // The effect runs on a circle of radius 0.45 at half a turn a second, for 90 frames of 1/60 s.
    // At the fixed rate of 60 that is one step a frame.
    constexpr int Size = 256;
    FixtureEffect plan;
    plan.fixedUpdateRate = 60;
    // Some draws send a jittered particle near the old place: the picture is of one fixed draw.
    plan.hasFixedSeed = true;
    plan.fixedSeed = 1234;
    plan.emitters.assign(3, FixtureEmitter{});
    const std::array<glm::vec4, 3> colors = {
        {{1.0f, 0.45f, 0.1f, 0.8f}, {0.2f, 0.6f, 1.0f, 0.8f}, {1.0f, 1.0f, 0.6f, 1.0f}}};
    const std::array<glm::vec3, 3> directions = {{{0.0f, 1.0f, 0.0f}, {0.7f, -0.7f, 0.0f}, {-0.7f, -0.7f, 0.0f}}};
    for (size_t i = 0; i < 3; ++i) {
        FixtureEmitter& e = plan.emitters[i];
        // At 90 births a second and 1.2 s of life, an emitter settles at about 108 particles, well
        // inside 200 slots. After 1.5 s three of them hold about 324, which the bound of 250 below
        // leaves room for.
        e.capacity = 200;
        e.rate = 90.0f;
        e.lifetime = 1.2f;
        e.speed = 0.25f;
        e.jitter = 0.12f;
        e.color = colors[i];
        e.direction = directions[i];
        e.size = 3.0f + static_cast<float>(i) * 2.0f;
        e.blendMode = i == 2 ? Normal : Add;
    }
    const EffectFixture fixture(plan);
    const std::unique_ptr<EffectInst> effect = startEffect(fixture);
    for (int tick = 1; tick <= 90; ++tick) {
        const float angle = static_cast<float>(tick) / 60.0f * glm::pi<float>();
        // The last tick gives an angle of 1.5 pi, which puts the effect at (0, -0.45).
        update(*effect, 1.0f / 60.0f, glm::vec3(0.45f * std::cos(angle), 0.45f * std::sin(angle), 0.0f), Identity);
    }
    const std::vector<uint8_t> pixels = frame(*gpuContext(), *effect, Size, glm::vec3(0.05f, 0.05f, 0.08f));

    const std::vector<uint32_t> words = latestWords(*effect);
    // The count from the GPU queries must agree with the live records found by reading the data
    // image.
    EXPECT_EQ(settledParticleCount(*effect), fixture.liveParticles(words));
    EXPECT_GT(fixture.liveParticles(words), 250u);
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The background is stored as about 13, 13 and 20, so these limits count texels a particle
        // has clearly brightened.
        lit += pixels[i] > 40 || pixels[i + 1] > 40 || pixels[i + 2] > 60 ? 1 : 0;
    }
    EXPECT_GT(lit, 2000u);
    // The youngest particles sit where the effect is now, three quarters round at (0, -0.45); none
    // where it was a second and a half ago, at (0.45, 0).
    const auto brightest = [&pixels](float x, float y) {
        int most = 0;
        for (float dx = -0.08f; dx <= 0.08f; dx += 0.01f) {
            for (float dy = -0.08f; dy <= 0.08f; dy += 0.01f) {
                const Rgb rgb = pixel(pixels, Size, x + dx, y + dy);
                most = std::max(most, rgb[0] + rgb[1] + rgb[2]);
            }
        }
        return most;
    };
    EXPECT_GT(brightest(0.0f, -0.45f), 300);
    EXPECT_LT(brightest(0.45f, 0.0f), 100);

    QtTestFiles::makeFolders(QStringLiteral(CORVANE_SCREENSHOT_DIR));
    const QImage image(pixels.data(), Size, Size, QImage::Format_RGBA8888);
    // GL delivers the bottom row first and QImage expects the top row first, hence the flip. The
    // image refers to the bytes in `pixels` without copying them, so that vector has to outlive
    // it.
    EXPECT_TRUE(QtTestFiles::savePicture(image.mirrored(),
                                         QDir(QStringLiteral(CORVANE_SCREENSHOT_DIR)).filePath("gpu33_effect_frame.png")));
}

} // namespace
} // namespace GPU33
