// The preview's particle renderers on Mesa: the CPU runtime's renderer, then the GPU33 renderer.
//
// Sections and their suites:
//   1. The CPU runtime's renderer  PSBinRendererTest
//   2. The GPU33 renderer          Gpu33RendererTest

#include "common/documents/project.h"
#include "preview/compile/exported_resource.h"
#include "preview/compile/preview_compile_cache.h"
#include "preview/particles/gpu33_particle_renderer.h"
#include "preview/particles/gpu33_stats_renderer.h"
#include "preview/particles/particles.h"
#include "preview/particles/psbin_particle_renderer.h"
#include "preview/particles/psbin_stats_renderer.h"
#include "preview/render/renderer_context.h"
#include "preview/render/texture.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "exporters/gpu33/compile/system_export_compiler.h"

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/blocks/term/block_term_less.h"
#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "qt_ext/testing/qt_test_files.h"

#include "gpu33/v1.0/runtime/renderer/context.h"
#include "gpu33/v1.0/runtime/renderer/effect_inst.h"
#include "gpu33/v1.0/runtime/renderer/effect_model.h"
#include "gpu33/v1.0/runtime/renderer/gl_functions.h"
#include "gpu33/v1.0/runtime/renderer/source/effect_source.h"

#include "utils/scope/scope_guard.h"
#include "utils/testing/test_files.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <boost/optional/optional_io.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

namespace {

// ---- The CPU runtime's renderer ----

namespace PsbinRendererTests {

using PreviewTesting::CompileProject;
using PreviewTesting::Background;
using PreviewTesting::expectColour;
using PreviewTesting::GlFrame;
using PreviewTesting::NoRotation;
using PreviewTesting::QuadEmitter;

// Callers pass the number of emitters built so far, so the names run e0, e1, e2 and differ within
// an effect.
std::string emitterName(size_t index)
{
    std::string name = "e";
    name += std::to_string(index);
    return name;
}

// A frame, and the white texture the test effects name.
class PSBinRendererTest : public ::testing::Test {
protected:
    // The image has to be on disk before the texture loads it. The context is made current last,
    // so a test body starts with it current.
    void SetUp() override
    {
        ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
        PreviewTesting::writeImage(dir / "white.png", Qt::white);
        white = std::make_shared<Ple::Preview::Texture>(dir / "white.png", frame.context());
        frame.makeCurrent();
    }

    // The emitters keep the order of the list. Tests that read statistics or set a render
    // configuration by index depend on that order.
    std::vector<std::unique_ptr<Plm::Emitter>> emitters(std::initializer_list<QuadEmitter> quads)
    {
        std::vector<std::unique_ptr<Plm::Emitter>> built;
        for (const QuadEmitter& q : quads) {
            built.push_back(q.build(emitterName(built.size())));
        }
        return built;
    }

    // The effect of the quads compiled as the compile cache does it, without a project.
    std::shared_ptr<Ps::MemManagedSystemShell> load(std::initializer_list<QuadEmitter> quads,
                                                    const std::function<void(Plm::System&)>& edit = {})
    {
        auto effect = Plm::System::create("fx");
        PreviewTesting::setEmitters(*effect, emitters(quads));
        // The edit sees the finished emitters and runs before the effect is compiled, so its
        // overrides are part of the loaded system. An empty std::function would throw when called,
        // hence the check.
        if (edit) {
            edit(*effect);
        }
        return PreviewTesting::loadEffect(*effect, registry);
    }

    // Kind 0 without an effect source gives the CPU renderer, at the origin and unrotated. The
    // context is made current first because the renderer is built with GL objects. The white
    // texture sits at index 0, where the test effects' one texture name is looked up.
    std::unique_ptr<Ple::Preview::Particles> particlesOf(std::shared_ptr<Ps::MemManagedSystemShell> shell)
    {
        frame.makeCurrent();
        return std::make_unique<Ple::Preview::Particles>(&context, 0, std::move(shell), nullptr,
                                                         std::vector<std::shared_ptr<Ple::Preview::Texture>>{white},
                                                         glm::vec3(0.0f), NoRotation);
    }

    // Clears before drawing, so every call shows one frame on the plain background. The debug
    // geometry comes second and lies over the particles.
    void draw(Ple::Preview::Renderable& renderable)
    {
        frame.clear(Background);
        renderable.render(frame.params());
        renderable.renderDebug(frame.params());
    }

    // Declared first and so destroyed last: the texture below is made with this frame's GL
    // context.
    GlFrame frame{240, 160};
    PlmTest::TempDir dir;
    std::shared_ptr<Ple::Preview::Texture> white;
    Ps::MemManagedRegistryShell registry;
    Ple::Preview::RendererContext context;
};

TEST_F(PSBinRendererTest, AModelBuiltEffectIsDrawnWhereItPutsItsParticles)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    QuadEmitter red;
    red.position = {-60.0f, 30.0f, 0.0f};
    red.colour = {1.0f, 0.0f, 0.0f};
    QuadEmitter green = red;
    green.position = {0.0f, -30.0f, 0.0f};
    green.colour = {0.0f, 1.0f, 0.0f};
    QuadEmitter blue = red;
    blue.position = {60.0f, 30.0f, 0.0f};
    blue.colour = {0.0f, 0.0f, 1.0f};
    PreviewTesting::setEmitters(project.effect(path), emitters({red, green, blue}));

    const auto compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled->content && compiled->content->systemShell);
    const Ps::System& system = *compiled->content->systemShell->system();
    // Three emitters name white.png and the system lists it once, so the single texture that
    // particlesOf hands over serves all three quads.
    ASSERT_EQ(system.textureCount(), 1u);
    EXPECT_STREQ(system.textureName(0), "white.png");

    auto particles = particlesOf(compiled->content->systemShell);
    particles->update(0.1f);
    draw(*particles);
    EXPECT_EQ(frame.glError(), 0u);
    frame.saveShot("model_effect");

    expectColour(frame.pixelAt(-60, 30), Qt::red, "red quad", 2);
    expectColour(frame.pixelAt(0, -30), Qt::green, "green quad", 2);
    expectColour(frame.pixelAt(60, 30), Qt::blue, "blue quad", 2);
    // Quads of 20 units: their edges, and nothing elsewhere.
    expectColour(frame.pixelAt(-60 + 8, 30 + 8), Qt::red, "inside the red quad", 2);
    // Half of 20 is 10: an offset of 8 is inside the quad and one of 12 is outside, each 2 units
    // clear of the edge, so rounding at the edge does not decide the result.
    expectColour(frame.pixelAt(-60 + 12, 30), Background, "beside the red quad", 2);
    expectColour(frame.pixelAt(0, 0), Background, "the centre", 2);
    expectColour(frame.pixelAt(0, 30), Background, "between the quads", 2);
}

TEST_F(PSBinRendererTest, BlendingFollowsTheEmittersMaterial)
{
    struct Case {
        const char* name;
        Ps::EnumMaterial material;
        glm::vec3 colour;
        float alpha;
    };
    const Case cases[] = {
        {"normal", Ps::EnumMaterial::Normal, {1.0f, 0.5f, 0.0f}, 1.0f},
        {"normal half", Ps::EnumMaterial::Normal, {1.0f, 0.5f, 0.0f}, 0.5f},
        {"add", Ps::EnumMaterial::Add, {0.4f, 0.2f, 0.0f}, 1.0f},
        {"add half", Ps::EnumMaterial::Add, {0.4f, 0.2f, 0.0f}, 0.5f},
        {"multiply", Ps::EnumMaterial::Multiply, {0.5f, 1.0f, 0.25f}, 1.0f},
        {"multiply transparent", Ps::EnumMaterial::Multiply, {0.0f, 0.0f, 0.0f}, 0.0f},
    };
    std::vector<QuadEmitter> quads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        QuadEmitter q;
        // Six centres from -100 to 100, 40 units apart, fit the frame's width of 240. The quads
        // are 20 wide and do not touch, so each one blends with the bare background and not with
        // its neighbour.
        q.position = {-100.0f + 40.0f * static_cast<float>(i), 0.0f, 0.0f};
        q.material = cases[i].material;
        q.colour = cases[i].colour;
        q.alpha = cases[i].alpha;
        quads.push_back(q);
    }
    auto effect = Plm::System::create("fx");
    // Lets each emitter blend by its own material, which is what allows one effect to show every
    // case side by side.
    effect->setBlendingOverride(Plm::SystemBlending::PerEmitter);
    std::vector<std::unique_ptr<Plm::Emitter>> built;
    for (const QuadEmitter& q : quads) {
        built.push_back(q.build(emitterName(built.size())));
    }
    PreviewTesting::setEmitters(*effect, std::move(built));
    auto particles = particlesOf(PreviewTesting::loadEffect(*effect, registry));
    particles->update(0.1f);
    draw(*particles);
    frame.saveShot("blending");
    EXPECT_EQ(frame.glError(), 0u);

    const glm::vec3 bg(Background.redF(), Background.greenF(), Background.blueF());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        glm::vec3 expected;
        // The expected colour is worked out here from the blend equations and not taken from
        // another picture. A material added to the cases needs its own formula in this switch.
        switch (c.material) {
        case Ps::EnumMaterial::Normal:
            expected = c.colour * c.alpha + bg * (1.0f - c.alpha);
            break;
        case Ps::EnumMaterial::Add:
            // The sum is cut at 1, as the framebuffer does with colours that grow too bright.
            expected = glm::min(bg + c.colour * c.alpha, glm::vec3(1.0f));
            break;
        case Ps::EnumMaterial::Multiply:
            // Alpha fades the factor towards 1. The colour (0.5, 1, 0.25) at alpha 1 halves the
            // background's red, keeps its green and quarters its blue; black at alpha 0 gives a
            // factor of 1 and leaves the background as it was.
            expected = bg * glm::mix(glm::vec3(1.0f), c.colour, c.alpha);
            break;
        }
        const QColor expectedColour = QColor::fromRgbF(expected.r, expected.g, expected.b);
        expectColour(frame.pixelAt(-100 + 40 * static_cast<int>(i), 0), expectedColour, c.name, 2);
    }
}

TEST_F(PSBinRendererTest, FixedStepsConsumeTheFrameTimeInWholeSteps)
{
    // Makes an edit for load that fixes the step rate. The rate is captured by value because the
    // returned lambda runs after this call has ended.
    auto atRate = [](float fps) {
        return [fps](Plm::System& effect) {
            effect.setFixedFpsOverride(true);
            effect.setFpsOverride(fps);
        };
    };
    struct Frame {
        float dt;
        float time;
        // The time handed in but not yet stepped, which the renderer carries into the next frame.
        float remainder;
    };
    struct Case {
        const char* name;
        float fps;
        std::vector<Frame> frames;
    };
    // At 4 steps a second a step is 0.25 s. A frame of 0.125 is only kept, the next one completes
    // a step and leaves nothing; a frame of 0.75 runs three steps at once. Two frames of 0.1 stay
    // below one step, so the time stays 0 while the remainder grows to 0.2.
    const Case cases[] = {
        {"half steps", 4.0f, {{0.125f, 0.0f, 0.125f}, {0.125f, 0.25f, 0.0f}, {0.125f, 0.25f, 0.125f}, {0.125f, 0.5f, 0.0f}}},
        {"three steps at once", 4.0f, {{0.75f, 0.75f, 0.0f}}},
        {"shorter than a step", 4.0f, {{0.1f, 0.0f, 0.1f}, {0.1f, 0.0f, 0.2f}}},
        {"no time", 4.0f, {{0.0f, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        // Each case gets a new instance, because the time and the remainder add up over the frames
        // of a case.
        auto particles = particlesOf(load({QuadEmitter()}, atRate(c.fps)));
        auto* renderer = dynamic_cast<Ple::Preview::PSBinParticleRenderer*>(particles->renderer());
        ASSERT_TRUE(renderer);
        for (const Frame& f : c.frames) {
            particles->update(f.dt);
            EXPECT_FLOAT_EQ(renderer->instance()->time(), f.time) << c.name;
            EXPECT_NEAR(renderer->stepRemainder(), f.remainder, 1e-6f) << c.name;
        }
    }

    // 0.1 s is three steps of 1/30 s only in exact arithmetic: what is not stepped is carried.
    auto particles = particlesOf(load({QuadEmitter()}, atRate(30.0f)));
    auto* renderer = dynamic_cast<Ple::Preview::PSBinParticleRenderer*>(particles->renderer());
    particles->update(0.1f);
    const float steps = std::round(renderer->instance()->time() * 30.0f);
    EXPECT_TRUE(steps == 2.0f || steps == 3.0f);
    // Whether two or three steps ran, the stepped time and the carried remainder together have to
    // make up the whole frame time; otherwise the effect would drift from the clock.
    EXPECT_NEAR(renderer->instance()->time() + renderer->stepRemainder(), 0.1f, 1e-6f);

    // Frame times that are no time never step.
    for (float dt : {std::nanf(""), -1.0f, std::numeric_limits<float>::infinity()}) {
        // The sum stays at 0.1 for each of these. A NaN or an infinity let into the remainder once
        // would stay in every later sum, so such a frame time has to be dropped before it is
        // added.
        particles->update(dt);
        EXPECT_NEAR(renderer->instance()->time() + renderer->stepRemainder(), 0.1f, 1e-6f) << dt;
    }
}

TEST_F(PSBinRendererTest, AFixedRateThatIsNoPositiveFiniteStepRunsVariableSteps)
{
    for (float fps : {0.0f, -30.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // The system is described directly for the runtime, without an effect model, and carries
        // the rate under test in its fps field.
        PsTest::System description;
        description.materials = {0};
        description.renderStyles = {{0, {}}};
        description.meshes = {PsTest::Mesh::quads(4)};
        description.addEmitter(4).generator(PsTest::op::periodic().rate(10.0f));
        description.fps = fps;
        auto particles = particlesOf(PsTest::load(description));
        auto* renderer = dynamic_cast<Ple::Preview::PSBinParticleRenderer*>(particles->renderer());
        particles->update(0.1f);
        // With variable steps the whole 0.1 s is taken at once and nothing is carried. A fixed
        // step of 1 / fps would be infinite for a rate of 0 and zero for an infinite rate, so
        // neither could divide up a frame.
        EXPECT_FLOAT_EQ(renderer->instance()->time(), 0.1f) << fps;
        EXPECT_EQ(renderer->stepRemainder(), 0.0f) << fps;
    }
}

TEST_F(PSBinRendererTest, AMovingEffectEmitsAlongItsPathBetweenTwoFrames)
{
    QuadEmitter trail;
    trail.size = 8.0f;
    // Four particles a second at four steps a second is one particle a step, so each step marks
    // its own place on the path.
    trail.rate = 4.0f;
    trail.maxParticles = 10;
    trail.colour = {1.0f, 1.0f, 0.0f};
    auto particles = particlesOf(load({trail}, [](Plm::System& effect) {
        effect.setFixedFpsOverride(true);
        effect.setFpsOverride(4.0f);
    }));
    // One whole step at the origin leaves no remainder. The next 0.75 s is then exactly three
    // steps, spread over the way from 0 to 90.
    particles->update(0.25f);
    // Three steps in one frame, at a third, two thirds and all of the way to the new place.
    particles->setPosition(glm::vec3(90.0f, 0.0f, 0.0f));
    particles->update(0.75f);
    draw(*particles);
    frame.saveShot("moving_effect");

    for (int x : {30, 60, 90}) {
        expectColour(frame.pixelAt(x, 0), Qt::yellow, "a particle at " + std::to_string(x), 2);
    }
    // These points lie midway between the places of two steps. A particle is 8 wide and reaches 4
    // to each side, so a point 15 away stays clear unless a particle was put elsewhere.
    for (int x : {15, 45, 75}) {
        expectColour(frame.pixelAt(x, 0), Background, "no particle at " + std::to_string(x), 2);
    }
}

TEST_F(PSBinRendererTest, StatisticsArePublishedOnceASimulatedSecondHasPassed)
{
    QuadEmitter quads;
    quads.maxParticles = 5;
    QuadEmitter bare = quads;
    bare.maxParticles = 2;
    auto particles = particlesOf(load({quads, bare}));
    Ple::Preview::IParticleRenderer& renderer = *particles->renderer();

    for (int i = 0; i < 4; ++i) {
        particles->update(0.25f);
        draw(*particles);
    }
    EXPECT_FALSE(renderer.particleCounts()) << "exactly one second: not more than one";
    EXPECT_FALSE(renderer.triangleCounts());
    EXPECT_FALSE(renderer.emitterStats());

    // Takes the clock to 1.25 s, past the second. The count of this update is part of what is
    // published, which makes five samples; the triangles are sampled when drawing, and only four
    // frames were drawn so far.
    particles->update(0.25f);
    ASSERT_TRUE(renderer.particleCounts());
    EXPECT_EQ(renderer.particleCounts()->maximum, 7u);
    EXPECT_EQ(renderer.particleCounts()->samples, 5u);
    ASSERT_TRUE(renderer.triangleCounts());
    // Two triangles a quad: 5 + 2 particles give 14, and the second emitter's 2 particles give 4.
    EXPECT_EQ(renderer.triangleCounts()->maximum, 14u);
    EXPECT_EQ(renderer.triangleCounts()->samples, 4u) << "triangles are sampled once per drawn frame";
    ASSERT_TRUE(renderer.emitterStats());
    ASSERT_EQ(renderer.emitterStats()->size(), 2u);
    EXPECT_EQ((*renderer.emitterStats())[0].particles.maximum, 5u);
    EXPECT_EQ((*renderer.emitterStats())[1].triangles.maximum, 4u);
    EXPECT_EQ(renderer.statsClock(), boost::make_optional(1.25f)) << "the clock of the fifth update";

    // A copy, so the comparison after the restart is with the values from before it.
    const auto published = renderer.particleCounts();
    particles->restart();
    EXPECT_EQ(renderer.particleCounts()->sum, published->sum) << "a restart keeps what was published";
    EXPECT_EQ(renderer.statsClock(), boost::make_optional(1.25f)) << "with its clock";

    const auto* stats = dynamic_cast<const Ple::Preview::PSBinStatsRenderer*>(renderer.statsRenderer());
    ASSERT_TRUE(stats);
    Ple::Preview::StatsInfo info;
    info.emitterSelected = true;
    info.emitterIndex = 1u;
    // The label comes from this field and not from the system: the emitter itself was built under
    // the name e1. The index chooses whose counts are shown.
    info.emitterName = std::string("bare");
    // Born at once: every sample of the second saw all of them.
    EXPECT_EQ(stats->text(info).toStdString(), "Particles total: 7 (at 00:00:01.250)\nTriangles total: 14\n"
                                               "\"bare\" emitter:\n    instances: 1\n    particles: 2\n"
                                               "    triangles: 4\n");
}

TEST_F(PSBinRendererTest, TheRenderConfigHidesEmittersAndColoursTheirDebugGeometry)
{
    QuadEmitter left;
    left.position = {-40.0f, 0.0f, 0.0f};
    QuadEmitter right = left;
    right.position = {40.0f, 0.0f, 0.0f};
    auto particles = particlesOf(load({left, right}));
    particles->update(0.1f);

    // The configuration goes by the emitters' order: the first entry hides the left quad, the
    // second colours the right one.
    Ple::Preview::EmitterRenderConfig hidden;
    hidden.visible = false;
    Ple::Preview::EmitterRenderConfig highlighted;
    // The pixels checked below show where each colour goes: colorA to the wireframe, as cyan, and
    // colorB to the point in the middle, as magenta.
    highlighted.colorA = {true, 0xFF00FFFF};
    highlighted.colorB = {true, 0xFFFF00FF};
    boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> config =
        std::vector<Ple::Preview::EmitterRenderConfig>{hidden, highlighted};
    particles->setEmittersRenderConfig(std::move(config));
    // Moving from a boost::optional leaves it holding a moved-from value, so it is empty here only
    // because the callee emptied it. A caller must not expect to read its configuration back.
    EXPECT_FALSE(config) << "the argument is taken over";
    draw(*particles);
    frame.saveShot("render_config");
    EXPECT_EQ(frame.glError(), 0u);

    expectColour(frame.pixelAt(-40, 0), Background, "the hidden emitter", 2);
    // The highlighted quad: its point in the middle, its wireframe along the edges.
    expectColour(frame.pixelAt(40, 0), QColor(255, 0, 255), "the point", 2);
    // Five units above the middle is past the point and short of the edge at 10, so the quad's own
    // white shows there.
    expectColour(frame.pixelAt(40, 5), Qt::white, "inside the quad", 2);
    int cyan = 0;
    const QImage image = frame.image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts exact cyan over the whole image. At one pixel a unit the outline of a 20 unit
            // quad is about 80 pixels, so a limit of 40 leaves room for how lines are rasterised.
            cyan += image.pixelColor(x, y) == QColor(0, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_GT(cyan, 40) << "the wireframe's lines";

    // Shorter and longer configurations than the effect's emitters draw as well.
    for (size_t size : {0u, 1u, 5u}) {
        boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> other =
            std::vector<Ple::Preview::EmitterRenderConfig>(size, hidden);
        particles->setEmittersRenderConfig(std::move(other));
        EXPECT_NO_THROW(draw(*particles)) << size;
        // The right quad is emitter 1. Sizes 0 and 1 hold no entry for it, so it is drawn plainly;
        // size 5 holds one that hides it, and the three entries past the last emitter have no
        // effect.
        expectColour(frame.pixelAt(40, 0), size > 1 ? Background : QColor(Qt::white), "right quad", 2);
    }
    // No configuration: every emitter plainly.
    boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> none;
    particles->setEmittersRenderConfig(std::move(none));
    draw(*particles);
    expectColour(frame.pixelAt(-40, 0), Qt::white, "left quad", 2);
}

TEST_F(PSBinRendererTest, MissingTexturesAreNotBound)
{
    auto shell = load({QuadEmitter()});
    frame.makeCurrent();
    // The layout hands over fewer textures than the effect names, or empty ones.
    for (const auto& textures : {std::vector<std::shared_ptr<Ple::Preview::Texture>>{},
                                 std::vector<std::shared_ptr<Ple::Preview::Texture>>{nullptr}}) {
        Ple::Preview::Particles particles(&context, 0, shell, nullptr, textures, glm::vec3(0.0f), NoRotation);
        particles.update(0.1f);
        frame.clear(Background);
        // The white texture is bound by hand first. Were this binding still in place when the quad
        // is drawn, the quad would come out white and not black.
        white->bind(0);
        particles.render(frame.params());
        EXPECT_EQ(frame.glError(), 0u);
        // A GL sampler without a complete texture reads (0, 0, 0, 1), so the quad is drawn in
        // opaque black instead of being left out.
        expectColour(frame.pixelAt(0, 0), Qt::black, "no texture to sample", 2);
    }
}

TEST_F(PSBinRendererTest, TheGpu33KindNeedsAnEffectSource)
{
    frame.makeCurrent();
    try {
        // A valid system shell is handed over, yet it does not replace the effect source: the
        // GPU33 kind throws from its constructor, so no half built object is left.
        Ple::Preview::Particles particles(&context, 1, load({QuadEmitter()}), nullptr, {white}, glm::vec3(0.0f),
                                          NoRotation);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GPU33 effect source not available");
    }
    // Any other kind runs on the CPU.
    Ple::Preview::Particles cpu(&context, 7, load({QuadEmitter()}), nullptr, {white}, glm::vec3(0.0f), NoRotation);
    // The kind is reported as it was given, not turned into 0, although the CPU renderer runs.
    EXPECT_EQ(cpu.kind(), 7);
    EXPECT_TRUE(cpu.systemShell());
    EXPECT_FALSE(cpu.effectSource());
    // The CPU renderer has a precondition of its own: a null system shell is refused with
    // invalid_argument.
    EXPECT_THROW(Ple::Preview::PSBinParticleRenderer(nullptr, {}, glm::vec3(0.0f), NoRotation), std::invalid_argument);
}

TEST_F(PSBinRendererTest, ThePreviewFollowsEditsAndRendererSwitches)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    QuadEmitter quads;
    quads.colour = {1.0f, 0.0f, 0.0f};
    PreviewTesting::setEmitters(project.effect(path), emitters({quads}));
    const auto compiled = project.cache().exportedResource(path);

    // What the layout does: a renderable for each new system.
    std::shared_ptr<Ps::MemManagedSystemShell> shown;
    std::unique_ptr<Ple::Preview::Particles> particles;
    // Compares shell pointers: a rebuild puts a new shell into the content, and the particles have
    // to be built again for it because the old ones run the old system. The content is read anew
    // at every call, since the resource stays the same while its content changes.
    auto sync = [&] {
        const auto shell = compiled->content ? compiled->content->systemShell : nullptr;
        if (shell != shown) {
            shown = shell;
            // Without a shell the old particles are dropped too, so the caller gets the cleared
            // background and not the last effect.
            particles = shell ? particlesOf(shell) : nullptr;
        }
        frame.clear(Background);
        if (particles) {
            particles->update(0.1f);
            particles->render(frame.params());
        }
        return frame.pixelAt(0, 0);
    };
    expectColour(sync(), Qt::red, "first compile", 2);

    quads.colour = {0.0f, 1.0f, 0.0f};
    PreviewTesting::setEmitters(project.effect(path), emitters({quads}));
    // Brings the edited model to the compiled resource; the next sync then finds a new shell.
    project.project().updateViews();
    expectColour(sync(), Qt::green, "after the edit", 2);

    project.setRendererType(Plm::RendererType::Gpu33);
    project.project().updateViews();
    // Compiled for GPU33 the content has no system shell, and sync looks at nothing else, so the
    // pixel is the background.
    expectColour(sync(), Background, "the GPU33 renderer draws nothing yet", 2);

    project.setRendererType(Plm::RendererType::Cpu);
    project.project().updateViews();
    // Green and not red: switching back compiles the model as it was last edited.
    expectColour(sync(), Qt::green, "back on the CPU", 2);
    // One rebuild each for the colour edit, the switch to GPU33 and the switch back. The first
    // compile is not among them.
    EXPECT_EQ(project.rebuilt.size(), 3u);
}

} // namespace PsbinRendererTests

// ---- The GPU33 renderer ----

namespace Gpu33RendererTests {

using PreviewTesting::CompileProject;
using PreviewTesting::Background;
using PreviewTesting::expectColour;
using PreviewTesting::GlFrame;
using PreviewTesting::NoRotation;
using PreviewTesting::QuadEmitter;
using Ple::Preview::GPU33ParticleRenderer;
using Ple::Preview::Particles;
using Textures = std::vector<std::shared_ptr<Ple::Preview::Texture>>;

// An even generator of two particles a step whose particles end at an age of 0.3 s: the count
// grows over the first steps, then holds.
void setEvenEffect(Plm::System& effect)
{
    auto emitter = std::make_unique<Plm::Emitter>("e0");
    emitter->setMaxNumParticles(16);
    auto generator = Plm::BlockGenEvenPeriodic::create();
    generator->setFixedRate(100.0f);
    generator->setStartPhase(1.0f);
    emitter->addBlock(std::move(generator));
    auto positioner = Plm::BlockPositioner::create();
    positioner->positionProp().setExternal(false);
    emitter->addBlock(std::move(positioner));
    auto lifetime = Plm::BlockParamLifetime::create();
    // Taken before the pointer is moved away. The block itself stays where it is and now belongs
    // to the emitter, so the reference still serves to connect the blocks further down.
    const Plm::Block& age = *lifetime;
    emitter->addBlock(std::move(lifetime));
    auto end = Plm::BlockTermLess::create();
    // The lesser side is read from the connection made below, which brings the particle's age; the
    // greater side is the constant 0.3.
    end->setLesserExternal(true);
    end->setGreater(0.3f);
    const Plm::Block& ends = *end;
    emitter->addBlock(std::move(end));
    emitter->connectBlocks(age, Plm::BlockParamLifetime::OutputKey, ends, Plm::BlockTermLess::LesserKey);
    auto quads = Plm::BlockConstructQuads::create();
    quads->setTexture(std::string("white.png"));
    emitter->addBlock(std::move(quads));
    std::vector<std::unique_ptr<Plm::Emitter>> emitters;
    emitters.push_back(std::move(emitter));
    PreviewTesting::setEmitters(effect, std::move(emitters));
}

// A frame with the GPU33 entry points loaded, a project whose effect "fx" is compiled for either
// renderer, and the white texture its quads name.
class Gpu33RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
        PreviewTesting::writeImage(dir / "white.png", Qt::white);
        white = std::make_shared<Ple::Preview::Texture>(dir / "white.png", frame.context());
        frame.makeCurrent();
        // The entry points are looked up with the frame's context current and before any GPU33
        // renderer is built, since its programs and buffers are made through them.
        ASSERT_TRUE(GPU33::initGLFunctions());
        path = project.addEffect("fx");
    }
    void TearDown() override
    {
        // Runs after the test body, so the particles held there are gone already. GL objects can
        // be deleted only while their context is current, hence the order. A test may have called
        // releaseGL itself, so this can be its second call.
        frame.makeCurrent();
        context.releaseGL();
    }

    void setQuads(std::vector<QuadEmitter> quads, Plm::SystemBlending blending = Plm::SystemBlending::PerEmitter)
    {
        std::vector<std::unique_ptr<Plm::Emitter>> built;
        for (QuadEmitter& q : quads) {
            // The quads came in by value, so the caller's own ones keep their setting. Code that
            // builds an emitter without this helper has to set approxRate itself.
            q.approxRate = true;
            std::string name = "e";
            name += std::to_string(built.size());
            built.push_back(q.build(name));
        }
        Plm::System& effect = project.effect(path);
        effect.setBlendingOverride(blending);
        PreviewTesting::setEmitters(effect, std::move(built));
    }

    // The effect compiled for the renderer kind, as the preview builds it, with the textures given
    // or the white one.
    std::unique_ptr<Particles> particlesOf(int kind, Textures textures = {})
    {
        // The kind is chosen before the refresh, so that the resource read after it is compiled
        // for that renderer. It is kept in the fixture because tests look at the content their
        // particles were built from. Particles made earlier for the other kind keep running.
        project.setRendererType(kind);
        project.cache().refresh();
        compiled = project.cache().exportedResource(path);
        if (!compiled || !compiled->content) {
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns one. The failure is recorded here instead, and callers check for null.
            ADD_FAILURE() << "no compiled content";
            return nullptr;
        }
        // Both the shell and the source are passed on whatever the kind; Particles uses the one
        // its kind needs.
        const Ple::ExportedContent& content = *compiled->content;
        frame.makeCurrent();
        // An empty list means the white texture here. A test that wants no textures at all has to
        // build its Particles directly.
        if (textures.empty()) {
            textures.push_back(white);
        }
        return std::make_unique<Particles>(&context, kind, content.systemShell, content.effectSource,
                                           std::move(textures), glm::vec3(0.0f), NoRotation);
    }

    QImage drawn(Particles& particles, float dt = 0.1f)
    {
        frame.makeCurrent();
        particles.update(dt);
        // An update may do GL work of its own, so the context is made current and the target
        // cleared after it. The picture then holds only what the two render calls drew.
        frame.makeCurrent();
        frame.clear(Background);
        particles.render(frame.params());
        particles.renderDebug(frame.params());
        EXPECT_EQ(frame.glError(), 0u);
        return frame.image();
    }

    // The frames the CPU and the GPU33 renderers draw of the effect with the textures; the GPU33
    // instance draws point sprites exactly when `pointSprites`.
    void drawBoth(const Textures& textures, bool pointSprites, QImage& cpuImage, QImage& gpuImage)
    {
        const std::unique_ptr<Particles> cpu = particlesOf(0, textures);
        // A failed ASSERT leaves only this helper and not the test, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE; otherwise they would go on to compare empty images.
        ASSERT_TRUE(cpu);
        cpuImage = drawn(*cpu);
        const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind, textures);
        ASSERT_TRUE(gpu);
        gpuImage = drawn(*gpu);
        auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu->renderer());
        ASSERT_TRUE(renderer && renderer->instance());
        // Can be asked only after the drawing above, because the instance does not exist before
        // the first update.
        EXPECT_EQ(renderer->instance()->model().pointSprites(), pointSprites);
    }

    // The even effect (setEvenEffect) on the CPU renderer and on GPU33, the frame current.
    void evenEffectOnBoth(std::unique_ptr<Particles>& cpu, std::unique_ptr<Particles>& gpu)
    {
        setEvenEffect(project.effect(path));
        cpu = particlesOf(0);
        gpu = particlesOf(Particles::Gpu33Kind);
        // The pointers go out through the parameters, as ASSERT needs a function returning void. A
        // failure here leaves one of them null.
        ASSERT_TRUE(cpu && gpu);
        frame.makeCurrent();
    }

    GlFrame frame{240, 160};
    PlmTest::TempDir dir;
    std::shared_ptr<Ple::Preview::Texture> white;
    CompileProject project;
    boost::filesystem::path path;
    std::shared_ptr<const Ple::ExportedResource> compiled;
    // Declared last and so destroyed first. Its GL objects are released before that, in TearDown.
    Ple::Preview::RendererContext context;
};

TEST_F(Gpu33RendererTest, AModelBuiltEffectIsDrawnAsTheCpuDrawsIt)
{
    struct Case {
        const char* name;
        Ps::EnumMaterial material;
        glm::vec3 colour;
        float alpha;
    };
    const Case cases[] = {
        {"normal", Ps::EnumMaterial::Normal, {1.0f, 0.5f, 0.0f}, 1.0f},
        {"normal half", Ps::EnumMaterial::Normal, {1.0f, 0.5f, 0.0f}, 0.5f},
        {"add", Ps::EnumMaterial::Add, {0.4f, 0.2f, 0.0f}, 1.0f},
        {"add half", Ps::EnumMaterial::Add, {0.4f, 0.2f, 0.0f}, 0.5f},
        {"multiply", Ps::EnumMaterial::Multiply, {0.5f, 1.0f, 0.25f}, 1.0f},
    };
    std::vector<QuadEmitter> quads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        QuadEmitter q;
        // Every second quad lies 20 units higher, so a picture that is upside down does not match
        // at these places.
        q.position = {-80.0f + 40.0f * static_cast<float>(i), 20.0f * static_cast<float>(i % 2), 0.0f};
        q.material = cases[i].material;
        q.colour = cases[i].colour;
        q.alpha = cases[i].alpha;
        quads.push_back(q);
    }
    setQuads(quads);

    // The CPU renderer's picture is the reference: the colours are compared with it and not worked
    // out again from the blend equations.
    const std::unique_ptr<Particles> cpu = particlesOf(0);
    ASSERT_TRUE(cpu);
    const QImage cpuImage = drawn(*cpu);
    frame.saveShot("gpu33_compare_cpu");

    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    // Bound after the second particlesOf, which replaced the resource, so this is the content
    // compiled for GPU33.
    const Ple::ExportedContent& content = *compiled->content;
    ASSERT_TRUE(content.gpu33Compiler);
    ASSERT_FALSE(content.psbinWriter);
    // The cast brings both pointers to the same base type. It shows that the named GPU33 compiler
    // and the first in the list are one object.
    EXPECT_EQ(content.compilers.front().get(), static_cast<Plm::SystemExportCompiler*>(content.gpu33Compiler.get()));
    ASSERT_TRUE(content.effectSource);
    EXPECT_EQ(gpu->effectSource(), content.effectSource);
    const QImage gpuImage = drawn(*gpu);
    frame.saveShot("gpu33_compare_gpu");
    auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu->renderer());
    ASSERT_TRUE(renderer);
    EXPECT_TRUE(renderer->initialised());
    EXPECT_EQ(renderer->error(), "");

    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x = -80 + 40 * static_cast<int>(i);
        const int y = 20 * static_cast<int>(i % 2);
        // The image counts from its top left with y down, the effect from the centre with y up.
        // The quad at (-40, 20) is therefore read at pixel (80, 60) of the 240 x 160 picture.
        const QColor expected = cpuImage.pixelColor(120 + x, 80 - y);
        // Two renderers that both draw nothing would agree, so the reference has to differ from
        // the background first.
        EXPECT_NE(expected, Background) << cases[i].name;
        expectColour(gpuImage.pixelColor(120 + x, 80 - y), expected, cases[i].name, 3);
        // The quads' edges: inside at 8 units, background at 12.
        expectColour(gpuImage.pixelColor(120 + x + 8, 80 - y - 8), expected, std::string(cases[i].name) + " inside", 3);
        expectColour(gpuImage.pixelColor(120 + x + 12, 80 - y), Background, std::string(cases[i].name) + " beside", 3);
    }
    expectColour(gpuImage.pixelColor(5, 5), Background, "corner", 3);
}

// A texture of four colours, one a quarter: red at the top left, green at the top right, blue at
// the bottom left, yellow at the bottom right.
void writeQuarters(const boost::filesystem::path& path)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    const QColor quarters[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Integer division picks the quarter: 0 to 3 give 0 and 4 to 7 give 1, so pixel (5, 2)
            // takes quarters[0][1], green.
            image.setPixelColor(x, y, quarters[y / 4][x / 4]);
        }
    }
    ASSERT_TRUE(QtTestFiles::savePicture(image, QString::fromStdString(path.string()), "PNG"));
}

TEST_F(Gpu33RendererTest, TexturesFaceAsTheCpuDrawsThem)
{
    writeQuarters(dir / "quarters.png");
    const auto quarters = std::make_shared<Ple::Preview::Texture>(dir / "quarters.png", frame.context());
    // The view as the project's "Y points down" setting makes it.
    const glm::mat4 yDown = glm::inverse(
        glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, -1.0f, 0.0f, 0.0f),
                  glm::vec4(0.0f, 0.0f, 1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
    const glm::mat4 yUp(1.0f);
    struct Case {
        const char* name;
        // A square is drawn as a point sprite, a rectangle as a quad.
        bool square;
        bool flippedY;
    };
    const Case cases[] = {
        {"point sprite", true, false},
        {"point sprite, y down", true, true},
        {"quad", false, false},
        {"quad, y down", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadEmitter quad;
        quad.texture = "quarters.png";
        quad.size = 40.0f;
        if (!c.square) {
            // Equal sides cover the same area as the square of size 40, so the same four points
            // serve both. Only the way of drawing differs, which drawBoth checks through
            // pointSprites.
            quad.rectangle = glm::vec2(40.0f, 40.0f);
        }
        setQuads({quad});
        // The view and the flag describe the same direction of Y and have to change together. Both
        // are set for the length of one case.
        const utils::ScopedValue<const glm::mat4*> view(frame.params().view, c.flippedY ? &yDown : &yUp);
        const utils::ScopedValue<bool> flipped(frame.params().flippedY, c.flippedY);
        QImage cpuImage;
        QImage gpuImage;
        ASSERT_NO_FATAL_FAILURE(drawBoth({quarters}, c.square, cpuImage, gpuImage));
        // The middles of the quarters as the frame shows them, top row first: the CPU shows the
        // picture upright whichever way Y points.
        const struct {
            int x;
            int y;
            QColor colour;
        } middles[] = {{-10, -10, Qt::red}, {10, -10, Qt::green}, {-10, 10, Qt::blue}, {10, 10, Qt::yellow}};
        for (const auto& m : middles) {
            const std::string where = std::to_string(m.x) + ", " + std::to_string(m.y);
            // Here y is added, because these offsets are already in image coordinates: (-10, -10)
            // is pixel (110, 70), the top left quarter. Each quarter of the 40 unit quad is 20
            // wide, so 10 from the centre is its middle.
            const QColor expected = cpuImage.pixelColor(120 + m.x, 80 + m.y);
            // The CPU picture is first held against the known colour, so that an agreement of the
            // two renderers on a wrong picture is noticed.
            expectColour(expected, m.colour, "CPU at " + where, 3);
            expectColour(gpuImage.pixelColor(120 + m.x, 80 + m.y), expected, "GPU33 at " + where, 3);
        }
    }
}

TEST_F(Gpu33RendererTest, GridCellsAreTheCpusWhateverTheIndex)
{
    writeQuarters(dir / "quarters.png");
    const auto quarters = std::make_shared<Ple::Preview::Texture>(dir / "quarters.png", frame.context());
    // Cells of a 2 x 2 grid counted from the top row; an index outside the grid takes the nearest
    // end, a fraction the cell it lies in.
    const struct {
        const char* index;
        QColor colour;
    } cells[] = {{"0.0", Qt::red},   {"1.0", Qt::green},  {"2.0", Qt::blue}, {"3.0", Qt::yellow},
                 {"1.7", Qt::green}, {"5.0", Qt::yellow}, {"-1.0", Qt::red}};
    for (const bool square : {true, false}) {
        for (const auto& cell : cells) {
            SCOPED_TRACE(std::string(square ? "point sprite" : "quad") + ", cell " + cell.index);
            QuadEmitter quad;
            // setQuads would set this. The emitter is built by hand here because its quads block
            // has to be changed before the effect takes it.
            quad.approxRate = true;
            quad.texture = "quarters.png";
            quad.size = 40.0f;
            if (!square) {
                quad.rectangle = glm::vec2(40.0f, 40.0f);
            }
            std::unique_ptr<Plm::Emitter> emitter = quad.build("cells");
            // A cast to a reference throws std::bad_cast when the first construct block is of
            // another type, so a wrong block cannot be edited by mistake.
            auto& quads = dynamic_cast<Plm::BlockConstructQuads&>(emitter->constructBlocks().get(0));
            quads.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
            quads.setTexOpGridCols(2u);
            quads.setTexOpGridRows(2u);
            // The index comes from an expression without inputs, so it is the same for every
            // particle. With two columns 1.7 lies in cell 1, the right one of the top row, green;
            // 5.0 goes to the last cell, yellow, and -1.0 to the first, red.
            std::unique_ptr<Plm::BlockFuncExpression> index = PlmTest::expressionBlock(cell.index, {});
            const Plm::Block& from = *index;
            emitter->addBlock(std::move(index));
            emitter->connectBlocks(from, Plm::BlockFuncExpression::OutputKey, quads,
                                   Plm::BlockConstructQuads::GridIndexKey);
            std::vector<std::unique_ptr<Plm::Emitter>> emitters;
            emitters.push_back(std::move(emitter));
            PreviewTesting::setEmitters(project.effect(path), std::move(emitters));

            QImage cpuImage;
            QImage gpuImage;
            ASSERT_NO_FATAL_FAILURE(drawBoth({quarters}, square, cpuImage, gpuImage));
            // Two points towards opposite corners and the centre have to show one colour, since
            // the cell fills the quad. The whole texture would show red at the first and yellow at
            // the second.
            for (const auto& [x, y] : {std::pair{-12, -12}, std::pair{12, 12}, std::pair{0, 0}}) {
                const std::string where = std::to_string(x) + ", " + std::to_string(y);
                expectColour(cpuImage.pixelColor(120 + x, 80 + y), cell.colour, "CPU at " + where, 3);
                expectColour(gpuImage.pixelColor(120 + x, 80 + y), cell.colour, "GPU33 at " + where, 3);
            }
        }
    }
}

TEST_F(Gpu33RendererTest, TheFramebufferAndViewportComeBackAfterUpdateAndRender)
{
    setQuads({QuadEmitter()});
    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    frame.makeCurrent();
    QOpenGLExtraFunctions* gl = QOpenGLContext::currentContext()->extraFunctions();
    GLint framebuffer = 0;
    // The binding is read and not taken to be 0, since the frame may draw into a framebuffer of
    // its own.
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // A viewport unlike the frame's 240 x 160, so code that set the frame's size again, instead of
    // what it found, would be noticed.
    gl->glViewport(3, 4, 200, 100);
    auto expectTarget = [&](const char* after) {
        // Starts at a value no framebuffer has, so a query that wrote nothing cannot pass for a
        // match.
        GLint bound = -1;
        GLint viewport[4] = {};
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(bound, framebuffer) << after;
        EXPECT_EQ(viewport[0], 3) << after;
        EXPECT_EQ(viewport[1], 4) << after;
        EXPECT_EQ(viewport[2], 200) << after;
        EXPECT_EQ(viewport[3], 100) << after;
    };
    // The first update also builds the instance, so building and stepping are both covered before
    // the target is checked. Update and render are checked apart, because each has to restore the
    // state by itself.
    gpu->update(0.1f);
    expectTarget("update");
    gpu->render(frame.params());
    expectTarget("render");
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Gpu33RendererTest, ARestartWaitsForTheNextUpdateAndNothingBeforeTheFirst)
{
    QuadEmitter quad;
    quad.maxParticles = 50;
    quad.rate = 10.0f;
    setQuads({quad});
    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu->renderer());
    ASSERT_TRUE(renderer);
    frame.makeCurrent();
    // There is no instance yet, so there is nothing to restart, and the call must not build one.
    gpu->restart();
    EXPECT_FALSE(renderer->initialised());
    for (int i = 0; i < 20; ++i) {
        gpu->update(0.1f);
    }
    const float before = renderer->instance()->systemTime();
    EXPECT_NEAR(before, 2.0f, 0.01f);
    // Only marks the restart. The time still reads about 2.0 straight after it; the next update
    // starts from 0 and adds its own 0.1, where going on would give 2.1.
    gpu->restart();
    EXPECT_FLOAT_EQ(renderer->instance()->systemTime(), before);
    gpu->update(0.1f);
    EXPECT_NEAR(renderer->instance()->systemTime(), 0.1f, 0.01f);
}

// An update that builds or restarts the instance says so once: the preview counts the next frame's
// time from its end.
TEST_F(Gpu33RendererTest, AnUpdateThatBuildsOrRestartsTheInstanceSaysSoOnce)
{
    setQuads({QuadEmitter()});
    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    Ple::Preview::IParticleRenderer& renderer = *gpu->renderer();
    frame.makeCurrent();
    // takeStarted hands out the flag and clears it: a second call without a start in between
    // returns false. The caller therefore has to ask once an update and use the answer.
    EXPECT_FALSE(renderer.takeStarted());
    gpu->update(0.1f);
    EXPECT_TRUE(renderer.takeStarted()) << "built";
    EXPECT_FALSE(renderer.takeStarted());
    gpu->update(0.1f);
    EXPECT_FALSE(renderer.takeStarted());
    gpu->restart();
    EXPECT_FALSE(renderer.takeStarted()) << "not before the update";
    gpu->update(0.1f);
    EXPECT_TRUE(renderer.takeStarted()) << "restarted";
    gpu->update(0.1f);
    EXPECT_FALSE(renderer.takeStarted());
}

// A presimulation runs over the updates, a slice of its steps in each when no time is given to it,
// and the effect's time waits for it; then the effect runs on from the presimulated time.
TEST_F(Gpu33RendererTest, APresimulationRunsOverTheUpdatesWhileTheEffectWaits)
{
    QuadEmitter quad;
    quad.maxParticles = 50;
    quad.rate = 10.0f;
    setQuads({quad});
    // 60 steps in single precision.
    project.effect(path).setPresimTimeOverride(2.0f);
    project.effect(path).setPresimFpsOverride(30.0f);
    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu->renderer());
    ASSERT_TRUE(renderer);
    // With no time to spend, each update runs one slice of eight steps, however fast the machine
    // is. The counts below depend on this.
    renderer->setPresimulationBudget(std::chrono::nanoseconds(0));
    frame.makeCurrent();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "start" : "restart");
        // Holds in the second run too: the restart at the end of the first has not taken effect
        // before the next update.
        EXPECT_FALSE(renderer->presimulating());
        gpu->update(0.1f);
        ASSERT_TRUE(renderer->instance());
        EXPECT_TRUE(renderer->presimulating());
        EXPECT_EQ(renderer->instance()->presimulationStepsLeft(), 52u) << "one slice of eight steps";
        // Eight of the steps of 1/30 s and nothing more: the 0.1 s of this update is not added
        // while the presimulation lasts.
        EXPECT_NEAR(renderer->instance()->systemTime(), 8.0f / 30.0f, 1e-5f);
        int updates = 1;
        // The limit ends the loop should the presimulation never finish; the count is then wrong
        // and the test fails instead of hanging.
        while (renderer->presimulating() && updates < 100) {
            gpu->update(0.1f);
            ++updates;
        }
        // 60 steps are seven slices of eight and a last one of four, so the eighth update ends it.
        EXPECT_EQ(updates, 8);
        // The update that ended the presimulation ran its frame too.
        EXPECT_NEAR(renderer->instance()->systemTime(), 2.1f, 1e-4f);
        gpu->render(frame.params());
        EXPECT_EQ(frame.glError(), 0u);
        gpu->restart();
    }
}

// The number in a message, after its words "takes " or "rate of " / "rate of the effect, ".
std::string numberAfter(const std::string& text, const std::string& words)
{
    const size_t at = text.find(words);
    if (at == std::string::npos) {
        return "";
    }
    const size_t first = at + words.size();
    // Takes the text up to the next blank: "takes 36059 steps" with the words "takes " gives
    // "36059". When no blank follows, find returns npos and the length is cut to what is left of
    // the text.
    return text.substr(first, text.find(' ', first) - first);
}

// An effect the CPU runtime refuses to load, for a presimulation of more steps than its limit or a
// fixed rate above its limit, fails on the GPU33 renderer too, with the same count and before any
// of its programs is built; the others start.
TEST_F(Gpu33RendererTest, EffectsTheCpuRuntimeRefusesForTheirStepsAreRefusedAlike)
{
    struct Case {
        float presimTime;
        float presimFps;
        float fixedFps; // 0: steps with the frame time
        // The whole text expected from the GPU33 renderer; empty when the effect has to start.
        const char* error;
    };
    // The counts are those of single precision: 601 s at 60 would be 36060 steps exactly and comes
    // out as 36059. With a fixed rate the count follows that rate and not the presimulation's:
    // 782560 s at 30 is about 23476800, while 1e-38 would give none. A fixed rate of 1000 is on
    // the limit and starts; 2000 is refused.
    const Case cases[] = {
        {1.0f, 4.0f, 0.0f, ""},
        {1.0f, 4.0f, 30.0f, ""},
        {601.0f, 60.0f, 0.0f, "the presimulation of the effect takes 36059 steps, more than 36000"},
        {40.0f, 1e6f, 0.0f, "the presimulation of the effect takes 40000000 steps, more than 36000"},
        {0.0f, 60.0f, 1000.0f, ""},
        {782560.0f, 1e-38f, 30.0f, "the presimulation of the effect takes 23476799 steps, more than 36000"},
        {0.0f, 60.0f, 2000.0f, "the fixed rate of the effect, 2000 steps per second, is above 1000"},
    };
    setQuads({QuadEmitter()});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presimTime << " s at " << c.presimFps << ", fixed rate " << c.fixedFps);
        Plm::System& effect = project.effect(path);
        effect.setPresimTimeOverride(c.presimTime);
        effect.setPresimFpsOverride(c.presimFps);
        // All four overrides are written in every case, because the cases share one effect and a
        // value left from the case before would count.
        effect.setFixedFpsOverride(c.fixedFps > 0.0f);
        effect.setFpsOverride(c.fixedFps > 0.0f ? c.fixedFps : 30.0f);

        const size_t before = project.notifier.messages.size();
        // The CPU compile is done here by hand: particlesOf would go on to build a CPU renderer,
        // which throws on the null shell of a refused effect.
        project.setRendererType(0);
        project.cache().refresh();
        compiled = project.cache().exportedResource(path);
        ASSERT_TRUE(compiled && compiled->content);
        const bool cpuRefused = !compiled->content->systemShell;
        std::string cpuMessage;
        // Takes only a message that this compile added; the last one in the list may otherwise
        // belong to an earlier case.
        if (project.notifier.messages.size() > before) {
            cpuMessage = project.notifier.messages.back().text.toStdString();
        }

        const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
        ASSERT_TRUE(gpu);
        auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu->renderer());
        ASSERT_TRUE(renderer);
        frame.makeCurrent();
        gpu->update(0.1f);
        EXPECT_EQ(renderer->error(), c.error);
        EXPECT_EQ(cpuRefused, !renderer->error().empty()) << cpuMessage;
        EXPECT_EQ(renderer->initialised(), renderer->error().empty());
        if (renderer->error().empty()) {
            // The checks below are for refused effects. One that started has an instance and can
            // be rendered.
            continue;
        }
        EXPECT_FALSE(renderer->instance()) << "nothing is built";
        EXPECT_THROW(gpu->render(frame.params()), std::runtime_error);
        const bool presimulation = renderer->error().find("presimulation") != std::string::npos;
        // The two messages are worded differently, so the number is cut out of each and compared
        // as text. For the fixed rate it follows "rate of " in the CPU's message and "effect, " in
        // the other, giving 2000 in the last case.
        EXPECT_EQ(numberAfter(cpuMessage, presimulation ? "takes " : "rate of "),
                  numberAfter(renderer->error(), presimulation ? "takes " : "effect, "))
            << cpuMessage;
        EXPECT_EQ(frame.glError(), 0u);
    }
}

TEST_F(Gpu33RendererTest, ParticleCountsArePublishedOnceASimulatedSecondHasPassed)
{
    QuadEmitter quad;
    quad.maxParticles = 5;
    setQuads({quad});
    const std::unique_ptr<Particles> gpu = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(gpu);
    Ple::Preview::IParticleRenderer& renderer = *gpu->renderer();
    frame.makeCurrent();
    const auto update = [&] {
        gpu->update(0.125f);
        // The counts of the step are in before the next update reads them.
        QOpenGLContext::currentContext()->functions()->glFinish();
    };
    for (int i = 0; i < 9; ++i) {
        update();
    }
    // The counts of eight steps of 0.125 are in: a second, not more.
    EXPECT_FALSE(renderer.particleCounts());
    // The tenth update reads the count of the ninth step. Nine steps of 0.125 make 1.125 s, which
    // is past the second, so the counts are published now.
    update();
    ASSERT_TRUE(renderer.particleCounts());
    EXPECT_EQ(renderer.particleCounts()->maximum, 5u);
    // The GPU33 renderer publishes particle counts alone, without triangles or figures for single
    // emitters.
    EXPECT_FALSE(renderer.triangleCounts());
    EXPECT_FALSE(renderer.emitterStats());

    auto* stats = dynamic_cast<Ple::Preview::GPU33StatsRenderer*>(renderer.statsRenderer());
    ASSERT_TRUE(stats);
    Ple::Preview::StatsInfo info;
    info.title = "fx";
    info.emitterSelected = true;
    info.emitterIndex = 0u;
    const QString text = stats->text(info);
    EXPECT_TRUE(text.startsWith("fx\nParticles total: ")) << text.toStdString();
    // Two line ends: the title and the total. An emitter is selected, and still no section for it
    // follows.
    EXPECT_EQ(text.count('\n'), 2) << text.toStdString();
}

// Both renderers count the particles alive after each update, and publish the counts of the same
// seconds: the even effect, stepped by the same frames on both, shows the same statistics. The
// GPU33 renderer reads its counts as the GPU finishes them: it publishes a second once the count of
// that second's last update is in, here at the next update, the GPU finished after each.
TEST_F(Gpu33RendererTest, BothRenderersPublishTheSameParticleCounts)
{
    std::unique_ptr<Particles> cpu;
    std::unique_ptr<Particles> gpu;
    ASSERT_NO_FATAL_FAILURE(evenEffectOnBoth(cpu, gpu));
    // Eight updates of 0.125 s add up to a second; the ninth publishes it.
    for (int i = 0; i < 10; ++i) {
        cpu->update(0.125f);
        gpu->update(0.125f);
        // The GPU's counts are in before the next update reads them.
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
    const auto& onCpu = cpu->renderer()->particleCounts();
    const auto& onGpu = gpu->renderer()->particleCounts();
    ASSERT_TRUE(onCpu);
    ASSERT_TRUE(onGpu);
    // Nine updates were counted when the second was published; the tenth belongs to the next one.
    EXPECT_EQ(onCpu->samples, 9u);
    // The first steps add particles until they start to end.
    EXPECT_LT(onCpu->minimum, onCpu->maximum);
    EXPECT_EQ(onGpu->samples, onCpu->samples);
    EXPECT_EQ(onGpu->current, onCpu->current);
    EXPECT_EQ(onGpu->minimum, onCpu->minimum);
    EXPECT_EQ(onGpu->maximum, onCpu->maximum);
    EXPECT_EQ(onGpu->sum, onCpu->sum);
    // Both published at the ninth update: its clock.
    EXPECT_EQ(cpu->renderer()->statsClock(), boost::make_optional(1.125f));
    EXPECT_EQ(gpu->renderer()->statsClock(), boost::make_optional(1.125f));
    // The line the view shows.
    const Ple::Preview::StatsInfo info;
    const QString cpuText = cpu->renderer()->statsRenderer()->text(info);
    const QString gpuText = gpu->renderer()->statsRenderer()->text(info);
    // Only the first lines are compared, because the CPU renderer adds its triangles below. The
    // info has no title, so the particle total comes first.
    EXPECT_EQ(gpuText.section('\n', 0, 0).toStdString(), cpuText.section('\n', 0, 0).toStdString());
    EXPECT_TRUE(gpuText.startsWith("Particles total: ")) << gpuText.toStdString();
}

// The GPU33 renderer's counts come in frames after their updates, never waited for: until they do,
// it shows the line it published before, with the clock of the frame that line belongs to, and
// then the CPU renderer's line of the same frame, with that frame's clock, however late. The
// frames run without waiting for the GPU, so that its counts come in late: frames of 0.2 s, whose
// seconds both renderers sum alike (differences of the effect's time round otherwise, and publish
// a frame early), then frames of different lengths. Once the GPU has finished and both took what it
// finished, the two show the same line.
TEST_F(Gpu33RendererTest, EachRendererShowsACountWithTheClockOfItsFrame)
{
    std::unique_ptr<Particles> cpu;
    std::unique_ptr<Particles> gpu;
    ASSERT_NO_FATAL_FAILURE(evenEffectOnBoth(cpu, gpu));
    const Ple::Preview::StatsInfo info;
    // The particles line: the CPU renderer's lines of triangles and emitters follow it.
    const auto line = [&](Particles& particles) {
        return particles.renderer()->statsRenderer()->text(info).section('\n', 0, 0).toStdString();
    };
    // The lines the CPU renderer showed, frame by frame.
    std::vector<std::string> cpuLines;
    for (int i = 0; i < 60; ++i) {
        // Thirty frames of 0.2 s, then lengths that go round from 0.05 to 0.11 in steps of 0.01,
        // as i % 7 runs from 0 to 6.
        const float dt = i < 30 ? 0.2f : 0.05f + 0.01f * static_cast<float>(i % 7);
        cpu->update(dt);
        gpu->update(dt);
        cpuLines.push_back(line(*cpu));
        const std::string shown = line(*gpu);
        // A line the CPU showed at this frame or before.
        const auto found = std::find(cpuLines.begin(), cpuLines.end(), shown);
        ASSERT_NE(found, cpuLines.end()) << "frame " << i << " shows \"" << shown << "\"";
    }
    // The CPU renderer published several seconds, each with a clock of its own.
    EXPECT_GE(std::set<std::string>(cpuLines.begin(), cpuLines.end()).size(), 3u);
    // What the GPU has finished, the next render takes in.
    QOpenGLContext::currentContext()->functions()->glFinish();
    frame.clear(Background);
    // Renders without an update, so the late counts are taken in while the effect's time stands
    // still and the CPU's last line is still the one to match.
    gpu->render(frame.params());
    EXPECT_EQ(line(*gpu), cpuLines.back());
    EXPECT_EQ(gpu->renderer()->statsClock(), cpu->renderer()->statsClock());
}

TEST_F(Gpu33RendererTest, MissingTexturesAreSkippedNeverDereferenced)
{
    setQuads({QuadEmitter()});
    project.setRendererType(Particles::Gpu33Kind);
    compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled->content && compiled->content->effectSource);
    frame.makeCurrent();
    // No texture at all, an empty one at the index the effect uses, and the same with a texture
    // behind it that the effect does not name.
    for (const Textures& textures : {Textures{}, Textures{nullptr}, Textures{nullptr, white}}) {
        // Built directly, because particlesOf would put the white texture in place of an empty
        // list.
        Particles gpu(&context, Particles::Gpu33Kind, nullptr, compiled->content->effectSource, textures,
                      glm::vec3(0.0f), NoRotation);
        // The picture is not looked at. What counts is that the call returns and that drawn finds
        // no GL error.
        drawn(gpu);
    }
}

// The effect's source with a render stage GLSL refuses.
std::shared_ptr<GPU33::EffectSource> broken(const GPU33::EffectSource& source)
{
    std::string text = source.text();
    const size_t main = text.find("void main(");
    // A source without this text cannot be broken here; the caller asserts the result, so the test
    // stops instead of running a shader that builds.
    if (main == std::string::npos) {
        return nullptr;
    }
    // Goes in front of the first main found. The line end before it is needed, as a preprocessor
    // directive has to begin its own line.
    text.insert(main, "\n#error this shader does not build\n");
    return GPU33::EffectSource::fromText(text);
}

TEST_F(Gpu33RendererTest, AFailedStartIsFinalAndEveryRenderThrowsItsText)
{
    setQuads({QuadEmitter()});
    project.setRendererType(Particles::Gpu33Kind);
    compiled = project.cache().exportedResource(path);
    ASSERT_TRUE(compiled->content && compiled->content->effectSource);
    const std::shared_ptr<GPU33::EffectSource> source = broken(*compiled->content->effectSource);
    ASSERT_TRUE(source);
    frame.makeCurrent();
    // The constructor accepts the broken source, since the shaders are compiled at the first
    // update and not here.
    Particles gpu(&context, Particles::Gpu33Kind, nullptr, source, Textures{white}, glm::vec3(0.0f), NoRotation);
    auto* renderer = dynamic_cast<GPU33ParticleRenderer*>(gpu.renderer());
    ASSERT_TRUE(renderer);
    // Nothing is built before the first update.
    EXPECT_NO_THROW(gpu.render(frame.params()));
    gpu.update(0.1f);
    const std::string error = renderer->error();
    EXPECT_NE(error.find("this shader does not build"), std::string::npos) << error;
    // The error holds the shader's own text as well as the compiler's message, so the line that a
    // message names can be looked up.
    EXPECT_NE(error.find("#version"), std::string::npos) << error;
    EXPECT_FALSE(renderer->initialised());
    // Two rounds with an update between them: the second update neither tries the start again nor
    // clears the error, so each render throws the same text.
    for (int i = 0; i < 2; ++i) {
        try {
            gpu.render(frame.params());
            ADD_FAILURE() << "drawn";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), error);
        }
        gpu.update(0.1f);
        EXPECT_FALSE(renderer->initialised());
    }
    // A restart after a failed start must not touch objects that were never built; a GL error
    // would show it.
    gpu.restart();
    EXPECT_EQ(frame.glError(), 0u);
}

TEST_F(Gpu33RendererTest, WithoutContextOrSourceTheRendererFailsAtItsFirstUpdate)
{
    // The constructor takes null for the context and the source without complaint. The error
    // appears at the first update, and the debug drawing before it does nothing that fails.
    GPU33ParticleRenderer renderer(nullptr, nullptr, nullptr, {}, glm::vec3(0.0f), NoRotation);
    renderer.renderDebug(frame.params());
    renderer.update(0.1f);
    EXPECT_EQ(renderer.error(), "GPU33 context or effect source is null");
    EXPECT_THROW(renderer.render(frame.params()), std::runtime_error);
    boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> config(
        std::vector<Ple::Preview::EmitterRenderConfig>(2));
    renderer.setEmittersRenderConfig(std::move(config));
    // Emptied by the callee, as with the CPU renderer; a move alone would leave the optional
    // engaged.
    EXPECT_FALSE(config);
    // The configuration is kept even by a renderer whose start has failed.
    EXPECT_EQ(renderer.emittersRenderConfig()->size(), 2u);
}

TEST_F(Gpu33RendererTest, OneContextServesEveryEffectAndGoesWithReleaseGL)
{
    setQuads({QuadEmitter()});
    const std::unique_ptr<Particles> first = particlesOf(Particles::Gpu33Kind);
    const std::unique_ptr<Particles> second = particlesOf(Particles::Gpu33Kind);
    ASSERT_TRUE(first && second);
    std::string error;
    // Neither renderer has run an update, so the holders counted below include both from their
    // construction on.
    const std::shared_ptr<GPU33::Context> shared = context.gpu33Context(error);
    EXPECT_TRUE(shared);
    EXPECT_EQ(error, "");
    // The renderer context, the two renderers and this test.
    EXPECT_EQ(shared.use_count(), 4);
    frame.makeCurrent();
    context.releaseGL();
    // Other owners keep the object itself alive, but its GL objects are gone, so a renderer that
    // still holds it can no longer draw with it.
    EXPECT_EQ(shared->vertexArray(), 0u);
    // The next request makes a new context. The old one is still held here, so the two cannot
    // share an address and the comparison is meaningful.
    EXPECT_NE(context.gpu33Context(error), shared);
}

TEST_F(Gpu33RendererTest, TheGpu33KindWithoutSourceNeverAsksForAContext)
{
    frame.makeCurrent();
    try {
        // The renderer context is null as well. The error is still the one about the source, so
        // the source is checked before a shared context would be asked for.
        Particles gpu(nullptr, Particles::Gpu33Kind, nullptr, nullptr, {}, glm::vec3(0.0f), NoRotation);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GPU33 effect source not available");
    }
}

} // namespace Gpu33RendererTests

} // namespace
