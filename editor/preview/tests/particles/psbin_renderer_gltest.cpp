/*
 * Draws small effects made of coloured quads and checks the pixels, the simulated time and the
 * published statistics against values worked out by hand. A test describes quads, turns them into
 * emitters, loads them as a system and wraps that in a Particles object, which is updated before
 * it is drawn so that there are particles to see. The fixture owns the frame, the white texture,
 * the registry and the renderer context that these steps share. Particles objects are built with
 * the frame's GL context made current. Two tests go through a project and its compile cache
 * instead, to cover the path from an edited model to the screen.
 */
#include "preview/compile/preview_compile_cache.h"
#include "preview/compile/exported_resource.h"
#include "preview/particles/particles.h"
#include "preview/particles/psbin_particle_renderer.h"
#include "preview/particles/psbin_stats_renderer.h"
#include "preview/render/renderer_context.h"
#include "preview/render/texture.h"
#include "preview/testing/compile_project.h"
#include "preview/testing/gl_frame.h"
#include "preview/testing/test_effects.h"

#include "common/documents/project.h"

#include "particle_layout_model/effect/effect_enums.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"

#include "particle_system/mem_managed_registry_shell.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>

#include <cmath>

namespace {

using PreviewTesting::CompileProject;
using PreviewTesting::Background;
using PreviewTesting::expectColour;
using PreviewTesting::GlFrame;
using PreviewTesting::NoRotation;
using PreviewTesting::QuadEmitter;


// Names follow the position in the effect: index 0 gives "e0", index 5 gives "e5", so no two
// emitters of one effect share a name.
std::string emitterName(size_t index)
{
    std::string name = "e";
    name += std::to_string(index);
    return name;
}

// A frame, and the white texture the test effects name.
class PSBinRendererTest : public ::testing::Test {
protected:
    // A failed assertion here ends the set-up and GoogleTest then skips the test body, so tests
    // may rely on a valid frame. The image is written before the texture that names it is built.
    void SetUp() override
    {
        ASSERT_TRUE(frame.isValid()) << frame.error().toStdString();
        PreviewTesting::writeImage(dir / "white.png", Qt::white);
        white = std::make_shared<Ple::Preview::Texture>(dir / "white.png", frame.context());
        frame.makeCurrent();
    }

    std::vector<std::unique_ptr<Plm::Emitter>> emitters(std::initializer_list<QuadEmitter> quads)
    {
        std::vector<std::unique_ptr<Plm::Emitter>> built;
        for (const QuadEmitter& q : quads) {
            // The argument is evaluated before the push, so the size is still the index of the
            // emitter being added.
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
        // The default is an empty function, and calling that would throw. The edit runs after the
        // emitters are in place, so it can change them as well as the effect's own settings.
        if (edit) {
            edit(*effect);
        }
        return PreviewTesting::loadEffect(*effect, registry);
    }

    // Builds the CPU kind, 0, with no effect source and with the white texture at index 0. The
    // address of the fixture's context is handed over, so the result should stay local to the test
    // body, which ends before the fixture is destroyed.
    std::unique_ptr<Ple::Preview::Particles> particlesOf(std::shared_ptr<Ps::MemManagedSystemShell> shell)
    {
        frame.makeCurrent();
        return std::make_unique<Ple::Preview::Particles>(&context, 0, std::move(shell), nullptr,
                                                         std::vector<std::shared_ptr<Ple::Preview::Texture>>{white},
                                                         glm::vec3(0.0f), NoRotation);
    }

    // Clearing first means that a pixel no quad covers reads as Background, which the tests use to
    // prove that something is absent. Debug geometry comes second, so it lies over the particles.
    void draw(Ple::Preview::Renderable& renderable)
    {
        frame.clear(Background);
        renderable.render(frame.params());
        renderable.renderDebug(frame.params());
    }

    // Emitter positions go straight into pixelAt(), so one unit is one pixel counted from the
    // centre. A width of 240 leaves room for the quads at -100 and 100 in the blending test.
    GlFrame frame{240, 160};
    PlmTest::TempDir dir;
    // Declared after the frame, so it is released before the frame whose context it was created
    // with.
    std::shared_ptr<Ple::Preview::Texture> white;
    Ps::MemManagedRegistryShell registry;
    Ple::Preview::RendererContext context;
};


// Goes through the project and its compile cache rather than load(), so that what is drawn is what
// the cache exported.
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
    // Both pointers are dereferenced below, so the test has to stop here if the compile gave no
    // content or no system.
    ASSERT_TRUE(compiled->content && compiled->content->systemShell);
    const Ps::System& system = *compiled->content->systemShell->system();
    // Three emitters using the same image must share one entry. Its index is 0, which is where
    // particlesOf() puts the white texture.
    ASSERT_EQ(system.textureCount(), 1u);
    EXPECT_STREQ(system.textureName(0), "white.png");

    auto particles = particlesOf(compiled->content->systemShell);
    particles->update(0.1f);
    draw(*particles);
    EXPECT_EQ(frame.glError(), 0u);
    frame.save("model_effect");

    expectColour(frame.pixelAt(-60, 30), Qt::red, "red quad", 2);
    expectColour(frame.pixelAt(0, -30), Qt::green, "green quad", 2);
    expectColour(frame.pixelAt(60, 30), Qt::blue, "blue quad", 2);
    // Quads of 20 units: their edges, and nothing elsewhere.
    expectColour(frame.pixelAt(-60 + 8, 30 + 8), Qt::red, "inside the red quad", 2);
    // A quad of 20 units reaches 10 from its middle: the offset of 8 above is inside, 12 is
    // outside.
    expectColour(frame.pixelAt(-60 + 12, 30), Background, "beside the red quad", 2);
    // Red covers x from -70 to -50 and green covers y from -40 to -20, so neither reaches the
    // centre. The next point, at the height of red and blue, lies in the gap from -50 to 50.
    expectColour(frame.pixelAt(0, 0), Background, "the centre", 2);
    expectColour(frame.pixelAt(0, 30), Background, "between the quads", 2);
}

// Puts one quad per case in a single effect, draws once, and compares each quad's middle with the
// blend equation computed here on the CPU.
TEST_F(PSBinRendererTest, BlendingFollowsTheEmittersMaterial)
{
    struct Case {
        const char* name;
        Ps::EnumMaterial material;
        glm::vec3 colour;
        float alpha;
    };
    // Each material appears opaque and with a lower alpha. The transparent multiply case uses
    // black on purpose: if alpha were ignored, the quad would turn the background black instead of
    // leaving it as it was.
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
        // Six cases give middles at -100, -60, -20, 20, 60 and 100. With quads 20 wide there are
        // 20 units between neighbours, so no case blends over another.
        q.position = {-100.0f + 40.0f * static_cast<float>(i), 0.0f, 0.0f};
        q.material = cases[i].material;
        q.colour = cases[i].colour;
        q.alpha = cases[i].alpha;
        quads.push_back(q);
    }
    // The quads are in a vector, while load() takes an initializer list, so its steps are repeated
    // here.
    auto effect = Plm::System::create("fx");
    // With this setting the emitters keep their own materials, which is what lets one effect hold
    // all the cases.
    effect->setBlendingOverride(Plm::SystemBlending::PerEmitter);
    std::vector<std::unique_ptr<Plm::Emitter>> built;
    for (const QuadEmitter& q : quads) {
        built.push_back(q.build(emitterName(built.size())));
    }
    PreviewTesting::setEmitters(*effect, std::move(built));
    auto particles = particlesOf(PreviewTesting::loadEffect(*effect, registry));
    particles->update(0.1f);
    draw(*particles);
    frame.save("blending");
    EXPECT_EQ(frame.glError(), 0u);

    const glm::vec3 bg(Background.redF(), Background.greenF(), Background.blueF());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        glm::vec3 expected;
        switch (c.material) {
        case Ps::EnumMaterial::Normal:
            // For "normal half" the red channel is 1.0 * 0.5 plus half of the background's red.
            expected = c.colour * c.alpha + bg * (1.0f - c.alpha);
            break;
        case Ps::EnumMaterial::Add:
            // The sum is capped at 1 because the colour buffer cannot hold more.
            expected = glm::min(bg + c.colour * c.alpha, glm::vec3(1.0f));
            break;
        case Ps::EnumMaterial::Multiply:
            // Alpha moves the factor from 1 towards the colour. At alpha 0 the factor is 1 and the
            // background stays; at alpha 1 the "multiply" case halves red, keeps green and
            // quarters blue.
            expected = bg * glm::mix(glm::vec3(1.0f), c.colour, c.alpha);
            break;
        }
        const QColor expectedColour = QColor::fromRgbF(expected.r, expected.g, expected.b);
        // The same column formula as for the positions, in whole pixels.
        expectColour(frame.pixelAt(-100 + 40 * static_cast<int>(i), 0), expectedColour, c.name, 2);
    }
}

// With a fixed rate the instance's time moves only in whole steps of 1/fps, and the rest of the
// frame time waits in stepRemainder(). Time plus remainder therefore equals all the time passed
// in.
TEST_F(PSBinRendererTest, FixedStepsConsumeTheFrameTimeInWholeSteps)
{
    auto atRate = [](float fps) {
        return [fps](Plm::System& effect) {
            effect.setFixedFpsOverride(true);
            effect.setFpsOverride(fps);
        };
    };
    // One update: the time passed in, then the instance time and the remainder expected after it.
    struct Frame {
        float dt;
        float time;
        float remainder;
    };
    struct Case {
        const char* name;
        float fps;
        std::vector<Frame> frames;
    };
    // At 4 steps a second a step is 0.25 s, which a float holds exactly, so the expected times
    // have no rounding in them. Two frames of 0.125 make one step and leave 0; two of 0.1 only
    // reach 0.2, so the time stays at 0.
    const Case cases[] = {
        {"half steps", 4.0f, {{0.125f, 0.0f, 0.125f}, {0.125f, 0.25f, 0.0f}, {0.125f, 0.25f, 0.125f}, {0.125f, 0.5f, 0.0f}}},
        {"three steps at once", 4.0f, {{0.75f, 0.75f, 0.0f}}},
        {"shorter than a step", 4.0f, {{0.1f, 0.0f, 0.1f}, {0.1f, 0.0f, 0.2f}}},
        {"no time", 4.0f, {{0.0f, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, because time and remainder accumulate from one update to
        // the next.
        auto particles = particlesOf(load({QuadEmitter()}, atRate(c.fps)));
        // renderer() hands out the interface; the instance and the remainder are read from the
        // concrete CPU renderer.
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
    // Dividing the time by the step length gives the steps taken. If rounding makes the third step
    // just miss, the count is 2 and about 1/30 s stays in the remainder; both results are
    // accepted.
    const float steps = std::round(renderer->instance()->time() * 30.0f);
    EXPECT_TRUE(steps == 2.0f || steps == 3.0f);
    // The sum holds whichever step count was reached, so no time is lost or counted twice.
    EXPECT_NEAR(renderer->instance()->time() + renderer->stepRemainder(), 0.1f, 1e-6f);

    // Frame times that are no time never step.
    for (float dt : {std::nanf(""), -1.0f, std::numeric_limits<float>::infinity()}) {
        // A NaN added to the remainder would stay there for good, and an infinite time could never
        // be used up in steps. The sum staying at 0.1 after each of the three shows that none of
        // them was taken in.
        particles->update(dt);
        EXPECT_NEAR(renderer->instance()->time() + renderer->stepRemainder(), 0.1f, 1e-6f) << dt;
    }
}

// A step length of 1/fps is infinite for 0, negative for -30, zero for infinity and NaN for NaN.
// None of these can divide a frame, so the whole 0.1 s must be simulated at once with nothing
// carried over.
TEST_F(PSBinRendererTest, AFixedRateThatIsNoPositiveFiniteStepRunsVariableSteps)
{
    for (float fps : {0.0f, -30.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        // The system is described directly here, not through the effect model, so that the odd
        // rate goes straight into its fps field.
        PsTest::System description;
        description.materials = {0};
        description.renderStyles = {{0, {}}};
        description.meshes = {PsTest::Mesh::quads(4)};
        description.addEmitter(4).generator(PsTest::op::periodic().rate(10.0f));
        description.fps = fps;
        auto particles = particlesOf(PsTest::load(description));
        auto* renderer = dynamic_cast<Ple::Preview::PSBinParticleRenderer*>(particles->renderer());
        particles->update(0.1f);
        EXPECT_FLOAT_EQ(renderer->instance()->time(), 0.1f) << fps;
        EXPECT_EQ(renderer->stepRemainder(), 0.0f) << fps;
    }
}

// When the effect moves during a frame of several steps, each step must emit from its own point on
// the way. Emitting them all at the final position would pile the particles up at x = 90.
TEST_F(PSBinRendererTest, AMovingEffectEmitsAlongItsPathBetweenTwoFrames)
{
    QuadEmitter trail;
    trail.size = 8.0f;
    // Four particles a second at four steps a second is one particle per step, so each step leaves
    // one mark.
    trail.rate = 4.0f;
    trail.maxParticles = 10;
    trail.colour = {1.0f, 1.0f, 0.0f};
    auto particles = particlesOf(load({trail}, [](Plm::System& effect) {
        effect.setFixedFpsOverride(true);
        effect.setFpsOverride(4.0f);
    }));
    // Uses exactly one step at the origin. No remainder is left, so the next frame's 0.75 s splits
    // into three steps that end at 30, 60 and 90.
    particles->update(0.25f);
    // Three steps in one frame, at a third, two thirds and all of the way to the new place.
    particles->setPosition(glm::vec3(90.0f, 0.0f, 0.0f));
    particles->update(0.75f);
    draw(*particles);
    frame.save("moving_effect");

    for (int x : {30, 60, 90}) {
        expectColour(frame.pixelAt(x, 0), Qt::yellow, "a particle at " + std::to_string(x), 2);
    }
    // Particles of size 8 reach 4 units to each side, so these midpoints are 11 units away from
    // the nearest edge.
    for (int x : {15, 45, 75}) {
        expectColour(frame.pixelAt(x, 0), Background, "no particle at " + std::to_string(x), 2);
    }
}

// Figures are gathered while simulating and drawing, but the getters stay empty until more than
// one second has been simulated.
TEST_F(PSBinRendererTest, StatisticsArePublishedOnceASimulatedSecondHasPassed)
{
    QuadEmitter quads;
    quads.maxParticles = 5;
    QuadEmitter bare = quads;
    bare.maxParticles = 2;
    auto particles = particlesOf(load({quads, bare}));
    Ple::Preview::IParticleRenderer& renderer = *particles->renderer();

    // Four times 0.25 is exactly 1.0 in floating point, so this stops right on the limit without
    // crossing it.
    for (int i = 0; i < 4; ++i) {
        particles->update(0.25f);
        draw(*particles);
    }
    EXPECT_FALSE(renderer.particleCounts()) << "exactly one second: not more than one";
    EXPECT_FALSE(renderer.triangleCounts());
    EXPECT_FALSE(renderer.emitterStats());

    // The fifth update passes the limit and publishes. It is not followed by a draw, which is why
    // there are five particle samples but only four triangle samples.
    particles->update(0.25f);
    ASSERT_TRUE(renderer.particleCounts());
    EXPECT_EQ(renderer.particleCounts()->maximum, 7u);
    EXPECT_EQ(renderer.particleCounts()->samples, 5u);
    ASSERT_TRUE(renderer.triangleCounts());
    // A quad is two triangles: 7 particles give 14, and the second emitter's 2 particles give 4.
    EXPECT_EQ(renderer.triangleCounts()->maximum, 14u);
    EXPECT_EQ(renderer.triangleCounts()->samples, 4u) << "triangles are sampled once per drawn frame";
    ASSERT_TRUE(renderer.emitterStats());
    ASSERT_EQ(renderer.emitterStats()->size(), 2u);
    EXPECT_EQ((*renderer.emitterStats())[0].particles.maximum, 5u);
    EXPECT_EQ((*renderer.emitterStats())[1].triangles.maximum, 4u);

    // A copy, not a reference, so that the comparison after the restart is against the old figures
    // and not against the same object.
    const auto published = renderer.particleCounts();
    particles->restart();
    EXPECT_EQ(renderer.particleCounts()->sum, published->sum) << "a restart keeps what was published";

    const auto* stats = dynamic_cast<const Ple::Preview::PSBinStatsRenderer*>(renderer.statsRenderer());
    ASSERT_TRUE(stats);
    Ple::Preview::StatsInfo info;
    info.emitterSelected = true;
    // Index 1 is the emitter with two particles. The quoted name in the text comes from
    // emitterName below, not from the effect, where the emitter is called "e1".
    info.emitterIndex = 1u;
    info.emitterName = std::string("bare");
    // Born at once: every sample of the second saw all of them.
    EXPECT_EQ(stats->text(info).toStdString(), "Particles total: 7\nTriangles total: 14\n\"bare\" emitter:\n"
                                               "    instances: 1\n    particles: 2\n    triangles: 4\n");
}

// Configurations are matched to emitters by index: the first entry hides the left quad, the second
// colours the right one's wireframe and point.
TEST_F(PSBinRendererTest, TheRenderConfigHidesEmittersAndColoursTheirDebugGeometry)
{
    QuadEmitter left;
    left.position = {-40.0f, 0.0f, 0.0f};
    QuadEmitter right = left;
    right.position = {40.0f, 0.0f, 0.0f};
    auto particles = particlesOf(load({left, right}));
    particles->update(0.1f);

    Ple::Preview::EmitterRenderConfig hidden;
    hidden.visible = false;
    Ple::Preview::EmitterRenderConfig highlighted;
    // The colours are written as alpha, red, green, blue. colorA is opaque cyan and shows up as
    // the wireframe, colorB is opaque magenta and shows up as the point.
    highlighted.colorA = {true, 0xFF00FFFF};
    highlighted.colorB = {true, 0xFFFF00FF};
    boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> config =
        std::vector<Ple::Preview::EmitterRenderConfig>{hidden, highlighted};
    particles->setEmittersRenderConfig(std::move(config));
    // Moving out of a boost::optional leaves it engaged, so this holds only if the setter itself
    // empties the argument.
    EXPECT_FALSE(config) << "the argument is taken over";
    draw(*particles);
    frame.save("render_config");
    EXPECT_EQ(frame.glError(), 0u);

    expectColour(frame.pixelAt(-40, 0), Background, "the hidden emitter", 2);
    // The highlighted quad: its point in the middle, its wireframe along the edges.
    expectColour(frame.pixelAt(40, 0), QColor(255, 0, 255), "the point", 2);
    // Five units above the middle is clear of the point, of the edges at 10, and of the diagonal
    // between the quad's two triangles, so the plain white fill must show.
    expectColour(frame.pixelAt(40, 5), Qt::white, "inside the quad", 2);
    int cyan = 0;
    const QImage image = frame.image();
    // Counts exact matches over the whole image. The outline of a 20 unit quad is about 80 pixels
    // long, so asking for more than 40 allows for lines that are not coloured exactly throughout.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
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
        // The right quad is emitter 1. Lists of 0 or 1 entries say nothing about it, so it is
        // drawn white and without its former point; a list of 5 reaches it and hides it.
        expectColour(frame.pixelAt(40, 0), size > 1 ? Background : QColor(Qt::white), "right quad", 2);
    }
    // No configuration: every emitter plainly.
    boost::optional<std::vector<Ple::Preview::EmitterRenderConfig>> none;
    particles->setEmittersRenderConfig(std::move(none));
    draw(*particles);
    // The left quad was hidden by the configurations before, so seeing it again shows that the
    // empty optional clears them.
    expectColour(frame.pixelAt(-40, 0), Qt::white, "left quad", 2);
}

// A slot without a texture must not pick up whatever was bound to the unit before.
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
        // White is left on unit 0 deliberately. If the renderer merely skipped the missing
        // texture, the quad would sample this one and come out white. Black is what sampling
        // without a texture gives.
        white->bind(0);
        particles.render(frame.params());
        EXPECT_EQ(frame.glError(), 0u);
        expectColour(frame.pixelAt(0, 0), Qt::black, "no texture to sample", 2);
    }
}

// Kind 1 needs an effect source, and null is passed for it, so the constructor has to throw; a
// system shell alone is not enough.
TEST_F(PSBinRendererTest, TheGpu33KindNeedsAnEffectSource)
{
    frame.makeCurrent();
    try {
        Ple::Preview::Particles particles(&context, 1, load({QuadEmitter()}), nullptr, {white}, glm::vec3(0.0f),
                                          NoRotation);
        ADD_FAILURE() << "built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GPU33 effect source not available");
    }
    // Any other kind runs on the CPU.
    Ple::Preview::Particles cpu(&context, 7, load({QuadEmitter()}), nullptr, {white}, glm::vec3(0.0f), NoRotation);
    // The object reports the kind it was given, even though it fell back to the CPU renderer.
    EXPECT_EQ(cpu.kind(), 7);
    EXPECT_TRUE(cpu.systemShell());
    EXPECT_FALSE(cpu.effectSource());
    // The CPU renderer in turn refuses a null first argument, with a different exception type.
    EXPECT_THROW(Ple::Preview::PSBinParticleRenderer(nullptr, {}, glm::vec3(0.0f), NoRotation), std::invalid_argument);
}

TEST_F(PSBinRendererTest, ThePreviewFollowsEditsAndRendererSwitches)
{
    CompileProject project;
    const boost::filesystem::path path = project.addEffect("fx");
    QuadEmitter quads;
    quads.colour = {1.0f, 0.0f, 0.0f};
    PreviewTesting::setEmitters(project.effect(path), emitters({quads}));
    // Fetched once and kept. Later rebuilds show up through this same object, which is why sync()
    // reads its content again on each call.
    const auto compiled = project.cache().exportedResource(path);

    // What the layout does: a renderable for each new system.
    std::shared_ptr<Ps::MemManagedSystemShell> shown;
    std::unique_ptr<Ple::Preview::Particles> particles;
    // Stands in for one frame of the layout and returns the centre pixel. A Particles object is
    // rebuilt only when the shell pointer changes, and dropped when there is no shell, which
    // leaves the cleared background.
    auto sync = [&] {
        const auto shell = compiled->content ? compiled->content->systemShell : nullptr;
        if (shell != shown) {
            // Holding the old shell also keeps its address in use, so a new shell cannot be
            // mistaken for it by the comparison above.
            shown = shell;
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
    // Called after each change and before sync(), so that the cache has rebuilt by the time the
    // content is read.
    project.project().updateViews();
    expectColour(sync(), Qt::green, "after the edit", 2);

    project.setRendererType(Plm::RendererType::Gpu33);
    project.project().updateViews();
    // With this renderer selected there is no system shell to show, so sync() lets go of the
    // particles.
    expectColour(sync(), Background, "the GPU33 renderer draws nothing yet", 2);

    project.setRendererType(Plm::RendererType::Cpu);
    project.project().updateViews();
    expectColour(sync(), Qt::green, "back on the CPU", 2);
    // The edit and the two renderer switches make three; the first compile is not counted.
    EXPECT_EQ(project.rebuilt.size(), 3u);
}

} // namespace
