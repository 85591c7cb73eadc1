// Records of the constructor and path terminator kinds: written by the model, compared with the
// runtime test kit's bytes for the same effect, and run and drawn by the runtime.

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/construct/block_construct_strip.h"
#include "particle_layout_model/blocks/func/block_func_distrib.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/term/block_term_path.h"

#include "utils/geometry/bounding_circles.h"

#include "psbin_test_support.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/mesh.h"

#include <gtest/gtest.h>

using namespace Plm;
using namespace PlmTest;
using namespace PlmTest::PsBin;
using SlTest::Bytes;

TEST(PSBinGeometryKinds, QuadsRecordIsTheRuntimeTestKitsBytesAndDrawsEveryParticle)
{
    constexpr uint32_t capacity = 12;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& quads = addBlock<BlockConstructQuads>(e);
    quads.setSize(2.0f);
    quads.setColor(glm::vec3(1.0f, 0.5f, 0.25f));
    quads.setTexture(std::string("smoke.png"));
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    // The tables beside the emitter are filled by hand: one texture, one render style and one mesh
    // with room for the emitter's full capacity. They are part of the compared bytes.
    sys.textures = {"smoke.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {PsTest::Mesh::quads(capacity)};
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    addPositionUpdater(expected);
    // The constructor comes last in the record, after the position updater, although the quads
    // block was added to the emitter before the positioner.
    expected.add(PsTest::op::quads().size(2.0f).color(glm::vec3(1.0f, 0.5f, 0.25f)).propagated({0}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const uint32_t alive = running->root(0).aliveCount();
    ASSERT_GT(alive, 0u);
    // Four vertices for each live particle, not for the full capacity: 5 alive draw 20, while the
    // mesh has room for 12 quads.
    EXPECT_EQ(running->inst().mesh(0)->vertexCount(), 4 * alive);
}

TEST(PSBinGeometryKinds, QuadsGridSidesAreHeldWithinOneTo255AndOtherSizeTypesWriteTheRectSize)
{
    constexpr uint32_t capacity = 8;
    struct Case {
        unsigned int columns;
        unsigned int rows;
        uint8_t writtenColumns;
        uint8_t writtenRows;
    };
    // The first case crosses both limits: 0 columns are raised to 1 and 300 rows are lowered to
    // 255, the largest value that fits the byte. The second lies within them and passes unchanged.
    for (const Case& c : {Case{0, 300, 1, 255}, Case{4, 2, 4, 2}}) {
        SCOPED_TRACE(c.columns);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, capacity);
        addPeriodic(e, 20.0f);
        // Added before the emission, so the time becomes the first operation.
        auto& time = addBlock<BlockGlobTime>(e);
        auto& quads = addBlock<BlockConstructQuads>(e);
        quads.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
        quads.setTexOpGridCols(c.columns);
        quads.setTexOpGridRows(c.rows);
        // A size type outside 1 and 2 takes the rect size.
        quads.setSizeType(static_cast<BlockConstructQuads::EnumSizeType>(0));
        quads.setRectSize(glm::vec2(3.0f, 4.0f));
        quads.setAlphaExternal(true);
        // One time block feeds two inputs. It is written once, and both the grid index and the
        // alpha link to that same operation.
        e.connectBlocks(time, 0, quads, BlockConstructQuads::GridIndexKey);
        e.connectBlocks(time, 0, quads, BlockConstructQuads::AlphaKey);
        addPositioner(e);
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        sys.textures = {"default.png"};
        sys.renderStyles = {{0, {0}}};
        sys.meshes = {PsTest::Mesh::quads(capacity)};
        PsTest::Emitter& expected = sys.addEmitter(capacity);
        // Only the constructor reads the time, so it belongs to the construct chain and to no
        // parameter chain.
        const uint8_t timeOp = expected.add(PsTest::op::global(PsTest::EmitterTime), {PsTest::ConstructChain});
        addExpectedPeriodic(expected, 20.0f);
        addPositionUpdater(expected);
        expected.add(PsTest::op::quads()
                         .size(glm::vec2(3.0f, 4.0f))
                         .alpha(PsTest::Link{timeOp})
                         .propagated({0})
                         .grid(c.writtenColumns, c.writtenRows, PsTest::Link{timeOp}));
        EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
        const auto running = run(bytes);
        EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
    }
}

TEST(PSBinGeometryKinds, QuadsOfTwoTexturesShareOneMeshAndAnUnexportableOneAddsNothing)
{
    EffectBuilder builder;
    // The two emitters have a capacity of 5 each and differ in their texture.
    for (const char* texture : {"a.png", "b.png"}) {
        Emitter& e = addEmitter(builder, 5, texture);
        addPeriodic(e, 10.0f);
        addBlock<BlockConstructQuads>(e).setTexture(std::string(texture));
        addPositioner(e);
    }
    Emitter& hidden = addEmitter(builder, 7, "hidden");
    addPeriodic(hidden, 10.0f);
    // If this emitter were written, the shared mesh would need a capacity of 5 + 5 + 7 = 17 and a
    // third texture would be listed.
    addBlock<BlockConstructQuads>(hidden).setExportable(false);
    addPositioner(hidden);

    // The writer is inspected directly here because the checks concern its tables and not the
    // finished bytes.
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    ASSERT_EQ(writer->meshes().size(), 1u);
    EXPECT_EQ(writer->meshes()[0].capacity, 10u);
    // Sharing a mesh does not merge the styles: each texture keeps its own.
    EXPECT_EQ(writer->renderStyles().size(), 2u);
    EXPECT_EQ(writer->textures(), (std::vector<std::string>{"a.png", "b.png"}));
    const auto running = run(described(builder.effect()));
    EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
}

namespace {

PsTest::op::PathNode node(const utils::BoundingCircle& circle)
{
    return {static_cast<uint8_t>(circle.type), circle.center, circle.axis, circle.radius};
}

// An emitter whose particles move along +x at one unit per second of their age (the position is
// (age, 0, 0)), ended by the terminator.
Emitter& addAgeingEmitter(EffectBuilder& builder, uint32_t capacity, const Path<glm::vec2>& line, uint16_t subdiv)
{
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    // Comes directly after the emission, so the age is operation 1, which oldestAge reads.
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& position = addBlock<BlockFuncDistrib<glm::vec3>>(e);
    position.component(0).setExternal(true);
    // Key 1 is the input of component 0. The y and z components keep their value of 0, so the
    // record becomes the joined vector (age, 0, 0).
    e.connectBlocks(age, BlockParamLifetime::OutputKey, position, 1);
    auto& terminator = addBlock<BlockTermPath>(e);
    terminator.setPath(line);
    terminator.setSubdiv(subdiv);
    auto positioner = BlockPositioner::create();
    positioner->positionProp().setExternal(true);
    BlockPositioner& placed = addBlock(e, std::move(positioner));
    e.connectBlocks(position, BlockFuncDistrib<glm::vec3>::OutputKey, placed, BlockPositioner::PositionKey);
    return e;
}

float oldestAge(const Ps::EmitterInst& root)
{
    // Stays 0 when no particle is alive, so a test for an upper limit must first check that there
    // are some.
    float oldest = 0.0f;
    for (uint32_t slot : PsTest::aliveSlots(root)) {
        oldest = std::max(oldest, PsTest::valueAt<float>(PsTest::particleRecord(root, slot, 1)));
    }
    return oldest;
}

} // namespace

TEST(PSBinGeometryKinds, PathTerminatorRecordIsTheBoxTreeOfTheSampledPathAndEndsParticlesThatCrossIt)
{
    constexpr uint32_t capacity = 40;
    // A vertical line at x = 0.5 from y = -1 to 1. Particles travel along y = 0 and their x is
    // their age, so they meet it at an age of 0.5.
    Path<glm::vec2> line;
    line.pushBackLinear({false, {0.5f, -1.0f}});
    line.pushBackLinear({false, {0.5f, 1.0f}});
    EffectBuilder builder;
    addAgeingEmitter(builder, capacity, line, 15);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(PsTest::op::joinVec({PsTest::Link{age}, 0.0f, 0.0f}), EveryParamChain);
    // The updater is written before the terminator, although the blocks were added in the opposite
    // order.
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    // A straight segment needs no subdivision: despite the 15 passed above, the tree is a single
    // node around the whole line.
    const utils::BoundingCircle piece = utils::segmentCircle({0.5f, -1.0f}, {0.5f, 1.0f});
    expected.add(PsTest::op::terminatorPath({{node(piece)}}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const Ps::EmitterInst& root = running->root(0);
    ASSERT_GT(root.aliveCount(), 0u);
    // Particles end at the crossing at 0.5; the margin up to 0.65 allows for the length of the
    // time steps.
    EXPECT_LT(oldestAge(root), 0.65f);
}

TEST(PSBinGeometryKinds, PathTerminatorWithoutALineEndsNothingAndSubdivZeroFlattensWithOnePiece)
{
    constexpr uint32_t capacity = 40;
    Path<glm::vec2> single;
    single.pushBackLinear({false, {0.5f, 0.0f}});
    Path<glm::vec2> broken;
    broken.pushBackLinear({false, {0.5f, -1.0f}});
    broken.pushBackBroken({false, {0.5f, 1.0f}});
    // Three paths without a segment to cross: no key, one key, and two keys joined by a broken
    // segment. Their key counts of 0, 1 and 2 tell the cases apart in the trace.
    for (const Path<glm::vec2>& path : {Path<glm::vec2>{}, single, broken}) {
        SCOPED_TRACE(path.numKeys());
        EffectBuilder builder;
        addAgeingEmitter(builder, capacity, path, 15);
        const Bytes bytes = described(builder.effect());
        const auto running = run(bytes);
        // An age above 0.8 means that particles went well past x = 0.5, where the points of the
        // last two paths lie and where an unbroken line would have ended them.
        EXPECT_GT(oldestAge(running->root(0)), 0.8f);
    }

    // A curve bulging to x = 0.5 between two keys on x = 0: with one piece it is the chord, which
    // no particle crosses.
    Path<glm::vec2> bulge;
    bulge.pushBackLinear({false, {0.0f, -1.0f}});
    // Halfway along, the curve reaches x = 0.75 * 0.66 = 0.495.
    bulge.pushBackBezier({false, {0.0f, 1.0f}}, PathSegment<glm::vec2>::bezier({0.66f, -1.0f}, {0.66f, 1.0f}));
    EffectBuilder builder;
    addAgeingEmitter(builder, capacity, bulge, 0);
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // A subdivision of 0 does not stop the export; it is taken as one piece.
    ASSERT_TRUE(writer->canExport());
    const Bytes bytes = described(builder.effect());
    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t age = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    const uint8_t position = expected.add(PsTest::op::joinVec({PsTest::Link{age}, 0.0f, 0.0f}), EveryParamChain);
    expected.add(PsTest::op::positionUpdater(PsTest::Link{position}), EveryParamChain);
    // One node around the chord from key to key. Two or more pieces would add points off x = 0 and
    // give other nodes.
    expected.add(PsTest::op::terminatorPath({{node(utils::segmentCircle({0.0f, -1.0f}, {0.0f, 1.0f}))}}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));
}

TEST(PSBinGeometryKinds, StripRecordWritesItsLinkedInputsAndDrawsARibbon)
{
    constexpr uint32_t capacity = 16;
    EffectBuilder builder;
    Emitter& e = addEmitter(builder, capacity);
    addPeriodic(e, 20.0f);
    auto& age = addBlock<BlockParamLifetime>(e);
    auto& strip = addBlock<BlockConstructStrip>(e);
    strip.setColor(glm::vec3(0.5f));
    strip.setTexRep(2.0f);
    // External, so the size follows the connected age, while the colour and the texture repeat are
    // written as constants.
    strip.sizeProp().setExternal(true);
    e.connectBlocks(age, BlockParamLifetime::OutputKey, strip, BlockConstructStrip::SizeKey);
    addPositioner(e);
    const Bytes bytes = described(builder.effect());

    PsTest::System sys = expectedSystem(builder.effect(), capacity);
    sys.textures = {"default.png"};
    sys.renderStyles = {{0, {0}}};
    // A strip mesh has its own layout in the mesh table, so the quads entry of the earlier tests
    // would not match.
    sys.meshes = {PsTest::Mesh::strip(capacity)};
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    const uint8_t lifetime = expected.add(PsTest::op::lifetime(), {PsTest::UpdateChain});
    addPositionUpdater(expected);
    // Only the size is a link here. As with quads, the constructor follows the position updater.
    expected.add(PsTest::op::strip()
                     .size(PsTest::Link{lifetime})
                     .color(glm::vec3(0.5f))
                     .texRep(2.0f)
                     .propagated({0}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    // A ribbon spans the gap between particles, so it takes at least two of them to draw anything.
    ASSERT_GT(running->root(0).aliveCount(), 1u);
    EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
}

TEST(PSBinGeometryKinds, StripsShareAMeshOfTheirOwnBesideTheQuads)
{
    // Exports two emitters and returns the number of meshes. The first always draws a strip; the
    // flag decides whether the second draws a strip or quads.
    const auto meshes = [](bool secondIsStrip) {
        EffectBuilder builder;
        for (int i = 0; i < 2; ++i) {
            Emitter& e = addEmitter(builder, 5, i == 0 ? "a" : "b");
            addPeriodic(e, 10.0f);
            if (i == 0 || secondIsStrip) {
                addBlock<BlockConstructStrip>(e);
            } else {
                addBlock<BlockConstructQuads>(e);
            }
            addPositioner(e);
        }
        const auto writer = PSBin::SystemExportWriter::create(builder.effect());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
        // returns a count.
        EXPECT_TRUE(writer->canExport());
        // Running the effect as well shows that the runtime loads both combinations.
        run(described(builder.effect()));
        return writer->meshes().size();
    };
    // Two strips fit in one mesh; a strip and quads need one mesh each.
    EXPECT_EQ(meshes(true), 1u);
    EXPECT_EQ(meshes(false), 2u);
}
