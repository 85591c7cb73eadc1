/*
 * Checks how particle statistics are accumulated and written as text, using figures set by hand
 * instead of a running effect. A stub renderer returns those figures, and the CPU and GPU33 text
 * writers read them through the common renderer interface. The remaining tests call two static
 * helpers of the CPU renderer, for emitter settings and rotation, and ask a renderer context to
 * start GPU33 with no GL context current. Nothing is drawn.
 */
#include "preview/particles/gpu33_stats_renderer.h"
#include "preview/particles/particle_renderer.h"
#include "preview/particles/psbin_particle_renderer.h"
#include "preview/particles/psbin_stats_renderer.h"
#include "preview/render/renderer_context.h"

#include "particle_system/render_types.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>

namespace {

using Ple::Preview::EmitterRenderConfig;
using Ple::Preview::EmitterStats;
using Ple::Preview::ParticleStat;
using Ple::Preview::StatsInfo;

// Order matters: the last value becomes the current one. A single value makes minimum and maximum
// equal, so it prints without a range.
ParticleStat sampled(std::initializer_list<uint32_t> values)
{
    ParticleStat stat;
    for (uint32_t v : values) {
        stat.sample(v);
    }
    return stat;
}

TEST(ParticleStat, SamplesTheLastTheRangeAndTheSum)
{
    // The largest value comes last and the smallest in the middle, so first, last, minimum and
    // maximum cannot all be confused with each other. The sum is 5 + 3 + 9 = 17.
    const ParticleStat stat = sampled({5, 3, 9});
    EXPECT_EQ(stat.current, 9u);
    EXPECT_EQ(stat.minimum, 3u);
    EXPECT_EQ(stat.maximum, 9u);
    EXPECT_EQ(stat.sum, 17u);
    EXPECT_EQ(stat.samples, 3u);
    EXPECT_EQ(stat.countText(), "3 - 9");
    // Two samples with equal values print as one number, not as "4 - 4".
    EXPECT_EQ(sampled({4, 4}).countText(), "4");
}

// A renderer that only answers with the statistics it is given.
class StatsOnlyRenderer : public Ple::Preview::IParticleRenderer {
public:
    void restart() override {}
    void update(float) override {}
    glm::vec3 position() const override { return glm::vec3(0.0f); }
    void setPosition(const glm::vec3&) override {}
    void setRotation(const glm::quat&) override {}
    void render(const Ple::Preview::RenderParams&) override {}
    void renderDebug(const Ple::Preview::RenderParams&) override {}
    void setEmittersRenderConfig(boost::optional<std::vector<EmitterRenderConfig>>&&) override {}
    // The getters return references to the optionals below, so a test sets up its case simply by
    // assigning to those fields.
    const boost::optional<ParticleStat>& particleCounts() const override { return particles; }
    const boost::optional<ParticleStat>& triangleCounts() const override { return triangles; }
    const boost::optional<std::vector<EmitterStats>>& emitterStats() const override { return emitters; }
    const boost::optional<float>& statsClock() const override { return clock; }
    Ple::Preview::IStatsRenderer* statsRenderer() override { return nullptr; }
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell() const override { return nullptr; }
    std::shared_ptr<GPU33::EffectSource> effectSource() const override { return nullptr; }

    // Empty means not yet published, and the text writers must then leave the matching lines out.
    boost::optional<ParticleStat> particles;
    boost::optional<ParticleStat> triangles;
    boost::optional<std::vector<EmitterStats>> emitters;
    boost::optional<float> clock;
};

TEST(PSBinStatsRenderer, Texts)
{
    StatsOnlyRenderer published;
    published.particles = sampled({10, 12});
    published.triangles = sampled({20});
    // One emitter, with its instances, particles and triangles in that order; {3, 5} is printed as
    // "3 - 5".
    published.emitters = std::vector<EmitterStats>{{sampled({1}), sampled({3, 5}), sampled({6, 10})}};
    StatsOnlyRenderer unpublished;
    StatsOnlyRenderer stamped = published;
    // Seconds: 61.25 is one minute, one second and 250 milliseconds, printed as 00:01:01.250. The
    // fraction is exact in binary, so the milliseconds do not depend on rounding.
    stamped.clock = 61.25f;

    struct Case {
        const char* name;
        const StatsOnlyRenderer* renderer;
        StatsInfo info;
        const char* text;
    };
    // Title, totals and emitter block appear independently of each other. An empty title adds no
    // line, and totals are skipped when unpublished. A selected emitter always gets its heading,
    // but its three figures only if the index exists in published statistics: index 1 with one
    // emitter gives the heading alone. The clock is added to the particles line and not to the
    // triangles line.
    const Case cases[] = {
        {"nothing published", &unpublished, {}, ""},
        {"title only", &unpublished, {false, boost::none, boost::none, "fx"}, "fx\n"},
        {"totals", &published, {}, "Particles total: 10 - 12\nTriangles total: 20\n"},
        {"named emitter", &published, {true, 0u, std::string("smoke"), "fx"},
         "fx\nParticles total: 10 - 12\nTriangles total: 20\n\"smoke\" emitter:\n    instances: 1\n"
         "    particles: 3 - 5\n    triangles: 6 - 10\n"},
        {"unnamed emitter", &published, {true, 0u, boost::none, ""},
         "Particles total: 10 - 12\nTriangles total: 20\nSelected emitter:\n    instances: 1\n"
         "    particles: 3 - 5\n    triangles: 6 - 10\n"},
        {"index past the emitters", &published, {true, 1u, std::string("smoke"), ""},
         "Particles total: 10 - 12\nTriangles total: 20\n\"smoke\" emitter:\n"},
        {"emitters not published", &unpublished, {true, 0u, std::string("smoke"), ""}, "\"smoke\" emitter:\n"},
        {"with the clock of its update", &stamped, {},
         "Particles total: 10 - 12 (at 00:01:01.250)\nTriangles total: 20\n"},
    };
    for (const Case& c : cases) {
        const Ple::Preview::PSBinStatsRenderer stats(*c.renderer);
        EXPECT_EQ(stats.text(c.info).toStdString(), c.text) << c.name;
    }
}

// The particles line of a publication is the same on both renderers, with the clock of the update
// it was published at.
TEST(GPU33StatsRenderer, WritesTheParticlesLineAsTheCpuRendererDoes)
{
    // Only the particles and the clock are set. The CPU writer would otherwise add triangle lines,
    // and the two texts could not be compared whole.
    StatsOnlyRenderer stamped;
    stamped.particles = sampled({10, 12});
    stamped.clock = 61.25f;
    const Ple::Preview::PSBinStatsRenderer cpu(stamped);
    const Ple::Preview::GPU33StatsRenderer gpu(stamped);
    StatsInfo info;
    info.title = "fx";
    EXPECT_EQ(gpu.text(info).toStdString(), "fx\nParticles total: 10 - 12 (at 00:01:01.250)\n");
    EXPECT_EQ(cpu.text(info), gpu.text(info));
}

TEST(PSBinParticleRenderer, RenderConfigReachesEveryEmitterOfTheSystem)
{
    // Entry 0 hides its emitter and entry 1 sets both debug colours, so the loop below can tell
    // which entry reached which emitter.
    std::vector<EmitterRenderConfig> config(2);
    config[0].visible = false;
    config[1].colorA = {true, 0x80FF0010};
    config[1].colorB = {true, 0xFF00FFFF};

    // A configuration shorter than the system draws the rest plainly; a longer one is cut.
    for (uint32_t emitters : {1u, 2u, 4u}) {
        std::vector<Ps::EmitterRenderSettings> settings;
        Ple::Preview::PSBinParticleRenderer::toRenderSettings(config, emitters, settings);
        // The result always has one entry per emitter of the system, whatever the length of the
        // configuration.
        ASSERT_EQ(settings.size(), emitters);
        EXPECT_FALSE(settings[0].enabled);
        // Runs only for four emitters, where 2 and 3 have no configuration and must be enabled
        // with no debug geometry.
        for (uint32_t i = 2; i < emitters; ++i) {
            EXPECT_TRUE(settings[i].enabled);
            EXPECT_FALSE(settings[i].wireframe.enabled);
            EXPECT_FALSE(settings[i].points.enabled);
        }
        // With one emitter the second entry has been cut off, so there is no settings[1] to read.
        if (emitters > 1) {
            EXPECT_TRUE(settings[1].enabled);
            EXPECT_TRUE(settings[1].wireframe.enabled);
            EXPECT_TRUE(settings[1].points.enabled);
            // The runtime's colours are r, g, b, a in memory.
            uint8_t bytes[4];
            // Copying the bytes checks their order in memory, which a comparison of integers would
            // leave to the machine's byte order.
            std::memcpy(bytes, &settings[1].wireframe.colour, 4);
            // 0x80FF0010 is alpha 80, red FF, green 00, blue 10. In memory order that becomes FF,
            // 00, 10, 80: red and blue change places within the integer on a little-endian
            // machine.
            EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{0xFF, 0x00, 0x10, 0x80}));
            std::memcpy(bytes, &settings[1].points.colour, 4);
            EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{0x00, 0xFF, 0xFF, 0xFF}));
        }
    }
}

TEST(PSBinParticleRenderer, InterpolatedRotationTakesTheShorterArc)
{
    // The constructor takes w first, so this is no rotation.
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    // A quarter turn about Z, given once as it is and once negated (the same rotation).
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::quat eighth = glm::angleAxis(glm::radians(45.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    for (const glm::quat& target : {quarter, -quarter}) {
        const glm::quat half = Ple::Preview::PSBinParticleRenderer::interpolateRotation(identity, target, 0.5f);
        // The absolute value is needed because a quaternion and its negation are the same
        // rotation. Without flipping the sign of the negated target, the midpoint would be a turn
        // of 135 degrees the other way, and its dot product with the eighth turn would be 0.
        EXPECT_NEAR(std::abs(glm::dot(half, eighth)), 1.0f, 1e-5f);
        EXPECT_GT(half.w, 0.0f) << "along the shorter arc";
    }
    // Nearly equal rotations are mixed per component.
    const glm::quat close(1.0f, 0.0f, 0.0f, 1e-5f);
    // The usual spherical formula divides by the sine of the angle between the two, which is
    // practically zero here. Mixing per component gives z = 0.5e-5, with no NaN.
    const glm::quat mixed = Ple::Preview::PSBinParticleRenderer::interpolateRotation(identity, close, 0.5f);
    EXPECT_FLOAT_EQ(mixed.w, 1.0f);
    EXPECT_FLOAT_EQ(mixed.z, 0.5e-5f);
}

} // namespace

namespace {

TEST(RendererContext, AFailedGpu33StartIsRememberedWithItsText)
{
    // No OpenGL context is current here: the start fails.
    Ple::Preview::RendererContext context;
    // Separate strings, so that each call has to write the text itself. A remembered failure that
    // only returned false would leave the second one empty.
    std::string first;
    std::string second;
    EXPECT_FALSE(context.gpu33Context(first));
    EXPECT_FALSE(context.gpu33Context(second));
    EXPECT_EQ(first, Ple::Preview::RendererContext::NoCurrentContext);
    EXPECT_EQ(second, first);
    // Releasing the GL objects does not turn the answer into a success: there is still no current
    // context, and the text is the same.
    context.releaseGL();
    std::string third;
    EXPECT_FALSE(context.gpu33Context(third));
    EXPECT_EQ(third, first);
}

} // namespace
