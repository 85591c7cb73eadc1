// Records of the constructor and path terminator kinds: written by the model, compared with the
// runtime test kit's bytes for the same effect, and run and drawn by the runtime.

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"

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
    sys.textures = {"smoke.png"};
    sys.renderStyles = {{0, {0}}};
    sys.meshes = {PsTest::Mesh::quads(capacity)};
    PsTest::Emitter& expected = sys.addEmitter(capacity);
    addExpectedPeriodic(expected, 20.0f);
    addPositionUpdater(expected);
    expected.add(PsTest::op::quads().size(2.0f).color(glm::vec3(1.0f, 0.5f, 0.25f)).propagated({0}));
    EXPECT_EQ(SlTest::toHex(bytes), SlTest::toHex(sys.bytes()));

    const auto running = run(bytes);
    const uint32_t alive = running->root(0).aliveCount();
    ASSERT_GT(alive, 0u);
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
    for (const Case& c : {Case{0, 300, 1, 255}, Case{4, 2, 4, 2}}) {
        SCOPED_TRACE(c.columns);
        EffectBuilder builder;
        Emitter& e = addEmitter(builder, capacity);
        addPeriodic(e, 20.0f);
        auto& time = addBlock<BlockGlobTime>(e);
        auto& quads = addBlock<BlockConstructQuads>(e);
        quads.setTexOp(Ps::EnumConstructorQuadsTexOp::Grid);
        quads.setTexOpGridCols(c.columns);
        quads.setTexOpGridRows(c.rows);
        // A size type outside 1 and 2 takes the rect size.
        quads.setSizeType(static_cast<BlockConstructQuads::EnumSizeType>(0));
        quads.setRectSize(glm::vec2(3.0f, 4.0f));
        quads.setAlphaExternal(true);
        e.connectBlocks(time, 0, quads, BlockConstructQuads::GridIndexKey);
        e.connectBlocks(time, 0, quads, BlockConstructQuads::AlphaKey);
        addPositioner(e);
        const Bytes bytes = described(builder.effect());

        PsTest::System sys = expectedSystem(builder.effect(), capacity);
        sys.textures = {"default.png"};
        sys.renderStyles = {{0, {0}}};
        sys.meshes = {PsTest::Mesh::quads(capacity)};
        PsTest::Emitter& expected = sys.addEmitter(capacity);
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
    for (const char* texture : {"a.png", "b.png"}) {
        Emitter& e = addEmitter(builder, 5, texture);
        addPeriodic(e, 10.0f);
        addBlock<BlockConstructQuads>(e).setTexture(std::string(texture));
        addPositioner(e);
    }
    Emitter& hidden = addEmitter(builder, 7, "hidden");
    addPeriodic(hidden, 10.0f);
    addBlock<BlockConstructQuads>(hidden).setExportable(false);
    addPositioner(hidden);

    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    ASSERT_TRUE(writer->canExport());
    ASSERT_EQ(writer->meshes().size(), 1u);
    EXPECT_EQ(writer->meshes()[0].capacity, 10u);
    EXPECT_EQ(writer->renderStyles().size(), 2u);
    EXPECT_EQ(writer->textures(), (std::vector<std::string>{"a.png", "b.png"}));
    const auto running = run(described(builder.effect()));
    EXPECT_GT(running->inst().mesh(0)->vertexCount(), 0u);
}
