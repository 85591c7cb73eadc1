// The constructors: quads and strips built from the particles, the geometry of a whole effect, and
// strips and camera-facing quads built for a whole emitter at once against one particle at a time.
//
// Sections and their suites:
//   1. Quads, strips and the geometry of an effect  Quads, Strip, Geometry
//   2. Strips built for the whole emitter           StripPasses
//   3. Camera-facing quads built for the whole emitter  QuadPasses

#include "particle_system/emitter.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/mem_managed_system_shell.h"
#include "particle_system/mesh.h"
#include "particle_system/render_types.h"
#include "particle_system/system.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Quads, strips and the geometry of an effect ----

namespace QuadsAndStripsTests {

using namespace PsTest;

const glm::vec3 view(0.0f, 0.0f, 1.0f);
const glm::vec3 up(0.0f, 1.0f, 0.0f);
const glm::vec3 right(1.0f, 0.0f, 0.0f);

struct QuadVertex {
    glm::vec3 position;
    glm::vec3 normal;
    uint32_t colour;
    glm::vec2 texture;
};

struct StripVertex {
    glm::vec3 position;
    uint32_t colour;
    glm::vec2 texture;
};

template <typename V>
std::vector<V> vertices(const Ps::Mesh& mesh)
{
    EXPECT_EQ(mesh.stride(), sizeof(V));
    std::vector<V> result(mesh.vertexCount());
    std::memcpy(result.data(), mesh.vertices(), result.size() * sizeof(V));
    return result;
}

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

void expectNear(const glm::vec2& actual, const glm::vec2& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

// The index of the operation that `more` adds in withConstructor.
constexpr uint8_t extraOp = 6;

// A system with one mesh of each kind and `count` particles at (b, 0, 0), b being the place in
// the burst (1 for a single particle), born in one burst; `more` may add one operation.
System withConstructor(const Op& constructor, uint32_t count = 1, std::function<void(Emitter&)> more = {})
{
    System sys;
    sys.materials = {0, 1};
    sys.textures = {"t.png"};
    sys.renderStyles = {{0, {0}}, {1, {0}}};
    sys.meshes = {Mesh::quads(8), Mesh::strip(8)};
    Emitter& e = sys.addEmitter(count);
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f).burst(count));
    const uint8_t place = e.add(op::constant(glm::vec3(1.0f, 0.0f, 0.0f)));
    const uint8_t burst = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
    const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0.0f), Link{place}, Link{burst}),
                             {InitChain, InitBurstChain});
    const uint8_t initial = e.add(op::parameter<glm::vec3>(Link{at}), {InitChain, InitBurstChain});
    e.add(op::positionUpdater(Link{initial}), {InitChain, InitBurstChain});
    if (more) {
        more(e);
    }
    e.add(constructor);
    return sys;
}

TEST(Quads, CornersNormalColourAndTexture)
{
    // Burst position of one particle is 1: it sits at (1, 0, 0).
    System sys = withConstructor(op::quads().size(2.0f).color(glm::vec3(1.0f, 0.0f, 0.5f)));
    // A second emitter that never fires gives the quads mesh room for a second particle.
    Emitter& quiet = sys.addEmitter(1);
    quiet.generator(op::periodic().rate(0.0f));
    quiet.add(op::quads());
    Running r(sys);
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
    ASSERT_EQ(v.size(), 4u);
    const glm::vec3 corners[4] = {{0, -1, 0}, {0, 1, 0}, {2, 1, 0}, {2, -1, 0}};
    const glm::vec2 texture[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        expectNear(v[i].position, corners[i], "corner " + std::to_string(i));
        expectNear(v[i].texture, texture[i], "texture " + std::to_string(i));
        EXPECT_EQ(v[i].normal, view);
        EXPECT_EQ(v[i].colour, 0xFF7F00FFu);
    }
    EXPECT_EQ(r.inst().mesh(0)->indexCount(), 6u);
    const std::vector<uint32_t> indices(r.inst().mesh(0)->indices(), r.inst().mesh(0)->indices() + 12);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 3, 1, 1, 3, 2, 4, 7, 5, 5, 7, 6}));
    ASSERT_EQ(r.inst().renderCallCount(), 1u);
    EXPECT_EQ(r.inst().renderCall(0)->triangleCount, 2u);
    EXPECT_EQ(r.inst().primitiveCount(), 2u);
    EXPECT_EQ(r.inst().emitterStats()[0].trianglesBuilt, 2u);
}

TEST(Quads, RotationSizesAndOrigin)
{
    struct Case {
        const char* name;
        Op quads;
        glm::vec3 corners[4];
    };
    const glm::quat halfTurnX = glm::angleAxis(glm::radians(180.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    const Case cases[] = {
        {"faced, 90 degrees: right becomes -up, up becomes right", op::quads().angle(90.0f).size(2.0f),
            {{0, 1, 0}, {2, 1, 0}, {2, -1, 0}, {0, -1, 0}}},
        {"size type 1 with size 3", op::quads().size(3.0f).origin(glm::vec2(0.0f)),
            {{1, 0, 0}, {1, 3, 0}, {4, 3, 0}, {4, 0, 0}}},
        {"width and height", op::quads().size(glm::vec2(4.0f, 2.0f)).origin(glm::vec2(1.0f, 1.0f)),
            {{-3, -2, 0}, {-3, 0, 0}, {1, 0, 0}, {1, -2, 0}}},
    };
    for (const Case& c : cases) {
        Running r(withConstructor(c.quads));
        r.step(0.1f);
        r.inst().buildGeometry(view, up, right);
        const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
        ASSERT_EQ(v.size(), 4u) << c.name;
        for (int i = 0; i < 4; ++i) {
            expectNear(v[i].position, c.corners[i], c.name);
        }
    }

    // A free rotation ignores the camera: turned half about x, up points down and the normal away.
    Running r(withConstructor(op::quads().freeRotation(Link{extraOp}).size(2.0f), 1,
        [&](Emitter& e) { e.add(op::constant(halfTurnX)); }));
    r.step(0.1f);
    r.inst().buildGeometry({0, 1, 0}, {0, 0, 1}, {1, 0, 0});
    const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
    ASSERT_EQ(v.size(), 4u);
    expectNear(v[0].position, {0, 1, 0}, "free rotation corner 0");
    expectNear(v[2].position, {2, -1, 0}, "free rotation corner 2");
    expectNear(v[0].normal, {0, 0, -1}, "free rotation normal");
}

TEST(Quads, TextureGridFrames)
{
    struct Case {
        float index;
        glm::vec2 low;
        glm::vec2 high;
    };
    const Case cases[] = {
        {5.0f, {0.25f, 0.0f}, {0.5f, 0.5f}},
        {5.9f, {0.25f, 0.0f}, {0.5f, 0.5f}},
        {-3.0f, {0.0f, 0.5f}, {0.25f, 1.0f}},
        {100.0f, {0.75f, 0.0f}, {1.0f, 0.5f}},
        {std::nanf(""), {0.0f, 0.5f}, {0.25f, 1.0f}},
    };
    for (const Case& c : cases) {
        Running r(withConstructor(op::quads().grid(4, 2, Link{extraOp}), 1,
                                  [&](Emitter& e) { e.add(op::constant(c.index)); }));
        r.step(0.1f);
        r.inst().buildGeometry(view, up, right);
        const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
        ASSERT_EQ(v.size(), 4u);
        expectNear(v[0].texture, c.low, "frame " + std::to_string(c.index));
        expectNear(v[2].texture, c.high, "frame " + std::to_string(c.index));
        expectNear(v[1].texture, {c.low.x, c.high.y}, "frame " + std::to_string(c.index));
    }
}

TEST(Quads, TextureTransformOfTheStylesFirstTexture)
{
    System sys = withConstructor(op::quads());
    auto shell = load(sys);
    shell->system()->setTextureTransform(0, {0.5f, 0.0f}, {0.0f, 0.25f}, {0.5f, 0.75f});
    Running r(shell);
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
    expectNear(v[0].texture, {0.5f, 0.75f}, "T(0, 0)");
    expectNear(v[2].texture, {1.0f, 1.0f}, "T(1, 1)");
}

TEST(Quads, ParticlesOfOneStyleShareOneRenderCall)
{
    Running r(withConstructor(op::quads(), 3));
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    ASSERT_EQ(r.inst().renderCallCount(), 1u);
    EXPECT_EQ(r.inst().renderCall(0)->triangleCount, 6u);
    EXPECT_EQ(r.inst().mesh(0)->vertexCount(), 12u);
}

TEST(Quads, FullMeshTakesNoMoreQuads)
{
    System sys = withConstructor(op::quads(), 4);
    sys.meshes[0].maxParticles = 2;
    Running r(sys);
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    EXPECT_EQ(r.inst().mesh(0)->vertexCount(), 8u);
    EXPECT_EQ(r.inst().renderCall(0)->triangleCount, 4u);
}

TEST(Strip, PiecesJoinTheParticlesToTheEmitter)
{
    const auto strip = op::strip().size(2.0f).texRep(4.0f).mesh(1);
    // One particle: no geometry.
    Running one(withConstructor(strip, 1));
    one.step(0.1f);
    one.inst().buildGeometry(view, up, right);
    EXPECT_EQ(one.inst().mesh(1)->vertexCount(), 0u);
    EXPECT_EQ(one.inst().renderCallCount(), 0u);

    // Two particles of one burst, at (0, 0, 0) (older) and (1, 0, 0) (newer), with the emitter
    // moved to (3, 0, 0). The newest particle draws nothing; the older one's piece joins its anchor,
    // the newer particle, to the newer particle's anchor, the emitter.
    Running two(withConstructor(strip, 2));
    two.step(0.1f, glm::vec3(3.0f, 0.0f, 0.0f));
    two.inst().buildGeometry(view, up, right);
    const auto v = vertices<StripVertex>(*two.inst().mesh(1));
    ASSERT_EQ(v.size(), 5u);
    // The side across the piece is cross((1, 0, 0) - (3, 0, 0), view) normalised: +y.
    const glm::vec3 positions[5] = {{1, -1, 0}, {1, 1, 0}, {3, 1, 0}, {3, 0, 0}, {3, -1, 0}};
    // u starts at 1 - fract(3 / 4) at the emitter and grows by 2 / 4 along the piece.
    const glm::vec2 texture[5] = {{0.75f, 0.0f}, {0.75f, 1.0f}, {0.25f, 1.0f}, {0.25f, 0.5f}, {0.25f, 0.0f}};
    for (int i = 0; i < 5; ++i) {
        expectNear(v[i].position, positions[i], "strip vertex " + std::to_string(i));
        expectNear(v[i].texture, texture[i], "strip texture " + std::to_string(i));
    }
    const std::vector<uint32_t> indices(two.inst().mesh(1)->indices(), two.inst().mesh(1)->indices() + 9);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 3, 3, 1, 2, 0, 3, 4}));
    ASSERT_EQ(two.inst().renderCallCount(), 1u);
    EXPECT_EQ(two.inst().renderCall(0)->triangleCount, 3u);
    EXPECT_EQ(two.inst().renderCall(0)->meshIndex, 1u);
}

TEST(Strip, FullMeshTakesTheFirstPiecesOnly)
{
    const auto strip = op::strip().size(2.0f).texRep(4.0f).mesh(1);
    Running whole(withConstructor(strip, 5));
    System bounded = withConstructor(strip, 5);
    bounded.meshes[1].maxParticles = 2;
    Running cut(bounded);
    for (Running* r : {&whole, &cut}) {
        r->step(0.1f, glm::vec3(3.0f, 0.0f, 0.0f));
        r->inst().buildGeometry(view, up, right);
    }
    const auto all = vertices<StripVertex>(*whole.inst().mesh(1));
    const auto first = vertices<StripVertex>(*cut.inst().mesh(1));
    ASSERT_EQ(all.size(), 20u);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(std::memcmp(first.data(), all.data(), 10 * sizeof(StripVertex)), 0);
    EXPECT_EQ(cut.inst().renderCall(0)->triangleCount, 6u);
}

TEST(Strip, DegenerateAndRotatedSidesStayFinite)
{
    // Particles at one place (a piece without length) and a ribbon along the view direction.
    for (bool rotated : {false, true}) {
        System sys = withConstructor(
            rotated ? Op(op::strip().mesh(1).rotation(Link{extraOp})) : Op(op::strip().mesh(1)), 3,
            [](Emitter& e) { e.add(op::constant(glm::angleAxis(0.5f, glm::vec3(0, 0, 1)))); });
        sys.emitters[0].operations[1] = op::constant(glm::vec3(0.0f, 0.0f, 0.0f));
        Running r(sys);
        r.step(0.1f);
        r.inst().buildGeometry(view, up, right);
        const auto v = vertices<StripVertex>(*r.inst().mesh(1));
        ASSERT_EQ(v.size(), 10u);
        for (const StripVertex& vertex : v) {
            EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.position.y)) << rotated;
        }
    }
}

TEST(Strip, RepetitionThatIsNotPositiveLeavesTheTextureUnstretched)
{
    // A repetition length of 0 (or less) would divide by zero: u stays 0 along the ribbon.
    for (float texRep : {0.0f, -2.0f}) {
        Running r(withConstructor(op::strip().mesh(1).texRep(texRep), 3));
        r.step(0.1f, glm::vec3(3.0f, 0.0f, 0.0f));
        r.inst().buildGeometry(view, up, right);
        const auto v = vertices<StripVertex>(*r.inst().mesh(1));
        ASSERT_EQ(v.size(), 10u) << texRep;
        for (const StripVertex& vertex : v) {
            EXPECT_EQ(vertex.texture.x, 0.0f) << texRep;
        }
    }
}

TEST(Geometry, GlobalDepthSortAcrossEmitters)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}, {0, {}}};
    sys.meshes = {Mesh::quads(8)};
    sys.globalDepthSort = true;
    for (int emitter = 0; emitter < 2; ++emitter) {
        Emitter& e = sys.addEmitter(2);
        e.generator(op::periodic().startPhase(1.0f).rate(0.001f).burst(2));
        const uint8_t burst = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
        const float base = emitter == 0 ? 0.0f : 1.0f;
        const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(0, 0, base), glm::vec3(0, 0, base + 2.0f), Link{burst}),
            {InitChain, InitBurstChain});
        e.add(op::positionUpdater(Link{at}), {InitChain, InitBurstChain});
        e.add(op::quads().style(static_cast<uint8_t>(emitter)));
    }
    Running r(sys);
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    // Depths: emitter 0 at z 0 and 2, emitter 1 at z 1 and 3; drawn farthest first.
    const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
    ASSERT_EQ(v.size(), 16u);
    std::vector<float> depths;
    for (size_t i = 0; i < v.size(); i += 4) {
        depths.push_back(v[i].position.z);
    }
    EXPECT_EQ(depths, (std::vector<float>{3.0f, 2.0f, 1.0f, 0.0f}));
    // Alternating styles give one call per particle.
    EXPECT_EQ(r.inst().renderCallCount(), 4u);
    EXPECT_EQ(r.inst().renderCall(0)->renderStyle, 1u);
    EXPECT_EQ(r.inst().renderCall(3)->firstTriangle, 6u);
}

// A parent quad emitter with a child quad emitter attached to its particle, drawn before or after it.
System parentAndChild(bool drawBefore, bool propagate)
{
    System sys;
    sys.materials = {0, 1, 2};
    sys.renderStyles = {{0, {}}, {1, {}}, {2, {}}};
    sys.meshes = {Mesh::quads(8)};
    Emitter& child = sys.addEmitter(2);
    child.standalone = false;
    child.generator(op::periodic().startPhase(1.0f).rate(0.001f));
    child.add(op::positionUpdater(glm::vec3(0.0f, 0.0f, 5.0f)), {InitChain});
    child.add(op::quads().style(0).propagated({0, 1, 2}));
    Emitter& parent = sys.addEmitter(1);
    parent.generator(op::periodic().startPhase(1.0f).rate(0.001f));
    parent.add(op::attachedEmitterIniter(0), {InitChain});
    parent.add(op::attachedEmitter(0), {UpdateChain});
    parent.add(op::quads().style(1));
    parent.connected = {{0, drawBefore}};
    parent.propagateBlending = propagate;
    parent.resolvedMaterial = 2;
    return sys;
}

TEST(Geometry, AttachedEmittersDrawBeforeOrAfterTheirParticle)
{
    for (bool before : {true, false}) {
        Running r(parentAndChild(before, false));
        r.step(0.1f);
        ASSERT_EQ(r.root().child(0, 0)->aliveCount(), 1u);
        r.inst().buildGeometry(view, up, right);
        const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
        ASSERT_EQ(v.size(), 8u);
        EXPECT_EQ(v[0].position.z, before ? 5.0f : 0.0f);
        ASSERT_EQ(r.inst().renderCallCount(), 2u);
        EXPECT_EQ(r.inst().renderCall(0)->renderStyle, before ? 0u : 1u);
    }
}

TEST(Geometry, PropagatedBlendingPicksTheChildsStyleForTheMaterial)
{
    Running r(parentAndChild(true, true));
    r.step(0.1f);
    r.inst().buildGeometry(view, up, right);
    ASSERT_EQ(r.inst().renderCallCount(), 2u);
    EXPECT_EQ(r.inst().renderCall(0)->renderStyle, 2u);
    EXPECT_EQ(r.inst().renderCall(1)->renderStyle, 1u);
}

TEST(Geometry, DisabledEmitterStillDrawsItsChildren)
{
    Running r(parentAndChild(false, false));
    r.step(0.1f);
    std::vector<Ps::EmitterRenderSettings> settings(2);
    settings[1].enabled = false;
    settings[1].points = {true, 1u};
    settings[0].wireframe = {true, 2u};
    r.inst().buildGeometry(view, up, right, &settings);
    const auto v = vertices<QuadVertex>(*r.inst().mesh(0));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].position.z, 5.0f);
    EXPECT_EQ(r.inst().pointMesh().vertexCount(), 1u);
    EXPECT_EQ(r.inst().wireframeMesh().vertexCount(), 4u);
    EXPECT_EQ(r.inst().wireframeMesh().indexCount(), 12u);
    EXPECT_EQ(r.inst().emitterStats()[1].trianglesBuilt, 0u);
    EXPECT_EQ(r.inst().emitterStats()[0].trianglesBuilt, 2u);
}

TEST(Geometry, ConstructorsThatDoNotFitTheSystemAreRefused)
{
    struct Case {
        const char* name;
        Op constructor;
    };
    const Case cases[] = {
        {"quads into a strip mesh", op::quads().mesh(1)},
        {"strip into a quad mesh", op::strip().mesh(0)},
        {"mesh past the table", op::quads().mesh(2)},
        {"style past the table", op::quads().style(2)},
        {"propagated style past the table", op::quads().propagated({0, 5})},
        {"grid without columns", op::quads().grid(0, 2, Link{0})},
        {"grid without rows", op::quads().grid(2, 0, Link{0})},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(load(withConstructor(c.constructor)), Sl::CorruptedDataException) << c.name;
    }
}

} // namespace QuadsAndStripsTests

// ---- Strips built for the whole emitter ----
// A strip built for the whole emitter at once (its particles evaluated in their slots, the look
// read once, a piece's far side taken from the piece before it) must equal the strip built one
// particle at a time in the scratch record. The reference emitter holds a curve function, which
// does not work in place; its output is unused.

namespace StripPassTests {

using namespace PsTest;

System stripSystem(uint8_t sorting, bool sizePerParticle, bool oneAtATime)
{
    System sys;
    sys.materials = {0};
    sys.renderStyles = {{0, {}}};
    sys.meshes = {Mesh::quads(40), Mesh::strip(40)};
    Emitter& e = sys.addEmitter(40);
    e.sorting = sorting;
    e.generator(op::periodic().rate(120.0f));
    const uint8_t age = e.add(op::lifetime(), {InitChain, InitBurstChain, UpdateChain});
    if (oneAtATime) {
        e.add(op::curves(Link{age}, {op::Curve{{{0.0f, 1.0f, {0.0f, 1.0f}}}}}), {InitChain});
    }
    e.add(op::terminatorLess(Link{age}, 0.25f));
    e.add(op::strip().mesh(1).texRep(0.7f).size(sizePerParticle ? Input(Link{age}) : Input(0.5f)));
    return sys;
}

std::string meshBytes(const Ps::Mesh& mesh)
{
    return {reinterpret_cast<const char*>(mesh.vertices()), static_cast<size_t>(mesh.vertexCount()) * mesh.stride()};
}

TEST(StripPasses, WholeEmitterMatchesOneParticleAtATime)
{
    const glm::vec3 view = glm::normalize(glm::vec3(0.3f, -0.2f, 1.0f));
    for (uint8_t sorting : {0, 1, 2}) {
        for (bool sizePerParticle : {false, true}) {
            for (bool degenerate : {false, true}) {
                Running whole(stripSystem(sorting, sizePerParticle, false));
                Running single(stripSystem(sorting, sizePerParticle, true));
                ASSERT_TRUE(whole.root().description()->worksInPlace());
                ASSERT_FALSE(single.root().description()->worksInPlace());
                for (int i = 0; i < 40; ++i) {
                    // A helix, seen from a tilted camera: the sides turn from piece to piece. The
                    // degenerate path first stands still (pieces without length), then runs along the
                    // view direction (pieces without a side of their own).
                    const float t = 0.3f * static_cast<float>(i);
                    const glm::vec3 at = degenerate && i < 8 ? glm::vec3(0.0f)
                        : degenerate && i < 16               ? view * (0.1f * static_cast<float>(i - 7))
                                                             : glm::vec3(std::cos(t), std::sin(t), 0.2f * t);
                    whole.step(1.0f / 60.0f, at);
                    single.step(1.0f / 60.0f, at);
                    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), view));
                    const glm::vec3 up = glm::cross(view, right);
                    whole.inst().buildGeometry(view, up, right);
                    single.inst().buildGeometry(view, up, right);
                    const Ps::Mesh& built = *whole.inst().mesh(1);
                    ASSERT_EQ(built.vertexCount(), single.inst().mesh(1)->vertexCount());
                    EXPECT_EQ(meshBytes(built), meshBytes(*single.inst().mesh(1)))
                        << "sorting " << int(sorting) << ", size per particle " << sizePerParticle << ", degenerate "
                        << degenerate << ", step " << i;
                }
                EXPECT_GT(whole.inst().mesh(1)->vertexCount(), 50u);
            }
        }
    }
}

} // namespace StripPassTests

// ---- Camera-facing quads built for the whole emitter ----
// Camera-facing quads whose angle alone is the particle's own, built for the whole emitter at once
// (the cosines and sines of a block of angles ahead of their quads, each quad stored a vector at
// a time), must equal those built one particle at a time in the scratch record. The reference
// emitter holds a curve function, which does not work in place; its output is unused.

namespace QuadPassTests {

using namespace PsTest;

// `count` particles of one burst spread along a line, each turned by an angle of its own from
// -900 to 1300 degrees, textured.
System facedSystem(uint32_t count, bool oneAtATime)
{
    System sys;
    sys.materials = {0};
    sys.textures = {"t.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {Mesh::quads(count), Mesh::strip(count)};
    Emitter& e = sys.addEmitter(count);
    e.generator(op::periodic().startPhase(1.0f).rate(0.001f).burst(count));
    const uint8_t place = e.add(op::parameter<float>(Link{0, 0}), {InitChain, InitBurstChain});
    const uint8_t at = e.add(op::lerp<glm::vec3>(glm::vec3(-3.0f, 1.0f, 0.5f), glm::vec3(40.0f, -7.0f, 12.0f),
                                 Link{place}),
        {InitChain, InitBurstChain});
    e.add(op::positionUpdater(Link{at}), {InitChain, InitBurstChain});
    const uint8_t turn = e.add(op::lerp<float>(-900.0f, 1300.0f, Link{place}), {InitChain, InitBurstChain});
    const uint8_t angle = e.add(op::parameter<float>(Link{turn}), {InitChain, InitBurstChain});
    if (oneAtATime) {
        e.add(op::curves(Link{place}, {op::Curve{{{0.0f, 1.0f, {0.0f, 1.0f}}}}}), {InitChain});
    }
    e.add(op::quads()
              .angle(Link{angle})
              .size(glm::vec2(1.5f, 0.75f))
              .origin(glm::vec2(0.25f, 0.8f))
              .color(glm::vec3(0.9f, 0.4f, 0.1f)));
    return sys;
}

TEST(QuadPasses, CameraFacingQuadsOfTheWholeEmitterMatchOneParticleAtATime)
{
    const glm::vec3 view = glm::normalize(glm::vec3(0.3f, -0.2f, 1.0f));
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), view));
    const glm::vec3 up = glm::cross(view, right);
    // One quad, blocks of angles with and without a rest, a rest of fewer than four.
    for (const uint32_t count : {1u, 3u, 63u, 64u, 65u, 130u}) {
        // Texture corners of eight values, the colour, the normal and the corners in other words.
        const auto loaded = [&](bool oneAtATime) {
            auto shell = load(facedSystem(count, oneAtATime));
            shell->system()->setTextureTransform(0, {0.5f, 0.125f}, {-0.0625f, 0.25f}, {0.3f, 0.7f});
            return shell;
        };
        Running whole(loaded(false));
        Running single(loaded(true));
        ASSERT_TRUE(whole.root().description()->worksInPlace());
        ASSERT_FALSE(single.root().description()->worksInPlace());
        whole.step(0.1f);
        single.step(0.1f);
        ASSERT_EQ(whole.inst().particleCount(), count);
        whole.inst().buildGeometry(view, up, right);
        single.inst().buildGeometry(view, up, right);
        const Ps::Mesh& built = *whole.inst().mesh(0);
        ASSERT_EQ(built.vertexCount(), 4 * count);
        ASSERT_EQ(single.inst().mesh(0)->vertexCount(), 4 * count);
        EXPECT_EQ(StripPassTests::meshBytes(built), StripPassTests::meshBytes(*single.inst().mesh(0)))
            << count << " quads";
    }
}

} // namespace QuadPassTests

} // namespace
