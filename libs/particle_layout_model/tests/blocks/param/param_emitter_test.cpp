/*
 * Checks the block through which one emitter attaches another, from its bare defaults to a whole
 * effect compile. Tests put global parameters on a child emitter and then give the parent's block
 * the child's id, at which point the block builds one input per parameter. Those inputs are a
 * snapshot: parameters added or removed later leave them stale until a refresh or rebuild, so the
 * order of steps matters in the tests. The remaining tests pass the block through export chains,
 * the system compiler, the serializer and reflection, and compare recorded operations, error
 * messages or reloaded values.
 */
#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/effect/system.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/test_kinds.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

namespace {

using OptionalUuid = boost::optional<uuid>;

// An effect whose first emitter can attach the others.
struct AttachFixture : testing::Test {
    Emitter& addEmitter() { return builder.addEmitter(); }

    // The block joins the parent before it gets the id, because it looks the child up through the
    // effect; outside one it finds nothing. Parameters the test wants as inputs must be on the
    // child before this call.
    BlockParamEmitter& attach(Emitter& parent, const Emitter& child)
    {
        BlockParamEmitter& block = add(parent, BlockParamEmitter::create());
        block.setEmitterId(OptionalUuid(child.id()));
        return block;
    }

    // Builds a new compiler on each call, so a test can change the effect and compile again
    // without seeing the errors of the earlier run. Success is not checked here; callers ask
    // canExport().
    std::shared_ptr<TestSystemCompiler> compile()
    {
        auto compiler = std::make_shared<TestSystemCompiler>(effect);
        compiler->compile();
        return compiler;
    }

    // Must stay above the reference below: members are initialised in declaration order, and the
    // effect is taken from the builder.
    EffectBuilder builder;
    System& effect = builder.effect();
};

// A checker that refuses the emitter-parameter kind and leaves the other answers alone.
class AttachRefusingCompiler : public TestEmitterCompiler {
public:
    using TestEmitterCompiler::TestEmitterCompiler;
    // One refusal is enough to keep the block and the operations linked to it out of all three
    // chains.
    bool checkParamEmitter(const BlockParamEmitter&) override { return false; }
};

} // namespace

TEST(ParamEmitter, NewBlockAttachesNothing)
{
    auto block = BlockParamEmitter::create();
    EXPECT_TRUE(block->connectors().empty());
    EXPECT_FALSE(block->onTerminate());
    EXPECT_EQ(block->drawOrder(), BlockParamEmitter::EnumDrawOrder::AfterParent);
    EXPECT_EQ(static_cast<int>(block->materialMode()), 1);
    EXPECT_EQ(static_cast<int>(block->sortingMode()), 1);
    EXPECT_EQ(block->emitterId(), boost::none);
    EXPECT_FALSE(block->attachedEmitterEnabled());
    EXPECT_EQ(attachedMaterialMode(*block), 1);
    // Going from 1 to 0 shows that the free function follows the block's setting and does not just
    // return the value of a new block.
    block->setMaterialMode(static_cast<BlockParamEmitter::AttachedMaterialMode>(0));
    EXPECT_EQ(attachedMaterialMode(*block), 0);
}

TEST_F(AttachFixture, InputsFollowTheAttachedGlobalParameters)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    auto& f = add(child, BlockGlobParamTyped<float>::create());
    auto& v = add(child, BlockGlobParamTyped<glm::vec3>::create());
    auto& q = add(child, BlockGlobParamTyped<glm::quat>::create());
    f.setName(std::string("size"));

    BlockParamEmitter& block = add(parent, BlockParamEmitter::create());
    // Taken after the block is added, so the difference checked below can only come from setting
    // the id.
    const auto revision = block.revision();
    block.setEmitterId(OptionalUuid(child.id()));
    EXPECT_NE(block.revision(), revision);
    // Inputs come in the order in which the parameters were added to the child. Each connector
    // index is the parameter's id word, cast because the index is a signed 32-bit number.
    const std::vector<Connector> expected{inputConnector(EnumConnectorType::Float, static_cast<int32_t>(f.idWord())),
                                          inputConnector(EnumConnectorType::Vec3, static_cast<int32_t>(v.idWord())),
                                          inputConnector(EnumConnectorType::Quat, static_cast<int32_t>(q.idWord()))};
    EXPECT_EQ(block.connectors(), expected);
    const uuid& id = f.globParamId();
    // The id word is the first four bytes of the uuid, lowest byte first: bytes 1, 2, 3, 4 give
    // 0x04030201. Each byte is widened before its shift, since a byte of 0x80 or more shifted by
    // 24 as a plain int would run into the sign bit.
    EXPECT_EQ(f.idWord(), uint32_t(id.data[0]) | uint32_t(id.data[1]) << 8 | uint32_t(id.data[2]) << 16
                              | uint32_t(id.data[3]) << 24);
    // This lookup takes a position in the list, while the name lookup below takes an id word; the
    // two arguments are not interchangeable.
    EXPECT_EQ(block.attachedGlobalParamId(1), v.idWord());
    EXPECT_EQ(block.attachedGlobalParamName(static_cast<int32_t>(f.idWord())), "size");
    // A word that matches no parameter of the child gives an empty name, not a failure.
    EXPECT_EQ(block.attachedGlobalParamName(static_cast<int32_t>(f.idWord() + 1)), "");
    EXPECT_TRUE(block.attachedEmitterEnabled());
    // Disabling the child is enough to switch the attachment off, with the inputs untouched. It is
    // enabled again so that the later false result can only come from the removed parameter.
    child.setEnabled(false);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    child.setEnabled(true);

    // Renaming marks the child changed; the effect's update pass rebuilds the inputs.
    child.removeBlock(q.id());
    EXPECT_EQ(block.connectors().size(), 3u); // stale until rebuilt
    EXPECT_FALSE(block.attachedEmitterEnabled()); // an input names a parameter that is gone
    // Position 2 belonged to the removed quaternion. The block still has three inputs, but the
    // child has only two parameters left, so the lookup answers 0.
    EXPECT_EQ(block.attachedGlobalParamId(2), 0u);
    child.markGlobalParamsChanged();
    effect.refreshAttachedEmitterBlocks();
    EXPECT_EQ(block.connectors().size(), 2u);
    EXPECT_TRUE(block.attachedEmitterEnabled());

    // An empty id detaches: the two remaining inputs go at once, without a refresh pass.
    block.setEmitterId(OptionalUuid());
    EXPECT_TRUE(block.connectors().empty());
    EXPECT_FALSE(block.attachedEmitterEnabled());
}

TEST_F(AttachFixture, MissingEmitterBehavesAsUnattached)
{
    Emitter& parent = addEmitter();
    BlockParamEmitter& block = add(parent, BlockParamEmitter::create());
    // The bytes not listed are zero, and no emitter of this effect has the resulting id. The block
    // must accept it and act as if nothing were attached, with null, false and 0 as answers.
    block.setEmitterId(OptionalUuid(uuid{{7, 7, 7}}));
    EXPECT_TRUE(block.connectors().empty());
    EXPECT_EQ(block.attachedEmitter(), nullptr);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    EXPECT_EQ(block.attachedGlobalParamId(0), 0u);

    // Outside an effect nothing is found either.
    auto loose = BlockParamEmitter::create();
    // The id is that of a real emitter, but the block belongs to no emitter and so has no effect
    // to search.
    loose->setEmitterId(OptionalUuid(parent.id()));
    EXPECT_FALSE(loose->attachedEmitterEnabled());
}

TEST_F(AttachFixture, ChainsHoldTheAttachmentAndTheParameterSettings)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    add(child, BlockGlobParamTyped<float>::create());
    add(child, BlockGlobParamTyped<float>::create());
    BlockParamEmitter& block = attach(parent, child);
    TestFunc& source = add<TestFunc>(parent, 0);
    // The input indices are read from the block because they derive from the child's generated
    // ids. One output feeds both inputs, so the chains below must list the source once even though
    // two links lead to it.
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(0).index);
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(1).index);

    // The compilers are made by hand here so that the chains of this one block can be filled and
    // inspected alone, without compiling the whole effect.
    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, parent);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    block.compileInit(init, burst);
    block.compileUpdate(update);
    // Operations from 100 upwards set the parameters, one per input, so two inputs give 100 and
    // 101. The source precedes them because they need its value. In the initial chains they come
    // after operation 0, while in the update chain they come before operation 1.
    const std::vector<ExportOperation> initial{{&source, 0}, {&block, 0}, {&block, 100}, {&block, 101}};
    EXPECT_EQ(init.operations(), initial);
    EXPECT_EQ(burst.operations(), initial);
    EXPECT_EQ(update.operations(), (std::vector<ExportOperation>{{&source, 0}, {&block, 100}, {&block, 101}, {&block, 1}}));

    // The same block and links as before, with only the checker swapped. The linked source must be
    // missing too, since its value would have no user.
    auto refusing = std::make_shared<AttachRefusingCompiler>(*systemCompiler, parent);
    ExportChainBuilder init2(refusing), burst2(refusing), update2(refusing);
    block.compileInit(init2, burst2);
    block.compileUpdate(update2);
    EXPECT_TRUE(init2.operations().empty());
    EXPECT_TRUE(burst2.operations().empty());
    EXPECT_TRUE(update2.operations().empty());

    RecordingWriter writer;
    // The operation number reaches the writer unchanged, which lets the exported code tell one
    // parameter setting from the next.
    block.writeExport(writer, 101);
    EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{13, 101}}));
}

TEST_F(AttachFixture, EmittersAttachingEachOtherCannotBeExported)
{
    Emitter& a = addEmitter();
    Emitter& b = addEmitter();
    attach(a, b);
    // Closes the loop. The query follows attachments onward from emitter to emitter, so the first
    // one now reaches itself by way of the second.
    attach(b, a);
    EXPECT_TRUE(a.attachesEmitter(b.id()));
    EXPECT_TRUE(a.attachesEmitter(a.id()));
    // The compile has to end with an error here instead of following the loop without end.
    const auto compiler = compile();
    EXPECT_FALSE(compiler->canExport());
    // Stops the test on an empty list, because front() on it would be undefined behaviour.
    ASSERT_FALSE(compiler->errors().empty());
    EXPECT_EQ(compiler->errors().front().message,
              "Attached emitters form a cycle. Remove an attachment of the cycle.");
}

TEST_F(AttachFixture, AttachedCapacitiesBeyond32BitsAreRefused)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    child.setStandalone(false);
    // Capacities multiply along an attachment: 32768 × 65535 = 2147450880, which still fits below
    // the limit of 4294967295.
    parent.setMaxNumParticles(0x8000u);
    child.setMaxNumParticles(0xFFFFu);
    attach(parent, child);
    auto compiler = compile();
    EXPECT_TRUE(compiler->canExport()) << compiler->errors().size();

    // The product is now exactly 2^32 = 4294967296, one above the limit. Multiplied in 32 bits it
    // would wrap to 0 and look harmless, so this value catches a check done in too narrow a type.
    child.setMaxNumParticles(0x20000u); // 2^15 instances of 2^17 particles
    compiler = compile();
    EXPECT_FALSE(compiler->canExport());
    ASSERT_EQ(compiler->errors().size(), 1u);
    EXPECT_EQ(compiler->errors().front().message,
              "Too many particles (>4294967295). Reduce the maximum number of particles of attached emitters.");
}

TEST(ParamEmitter, StoredRevisions)
{
    auto block = BlockParamEmitter::create();
    const uuid id{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    block->emitterIdProp().setDefault(OptionalUuid(id));
    block->setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);
    block->setOnTerminate(true);
    // Differs from the 1 of a new block, so reading 1 after the load shows that the mode was not
    // carried over.
    block->setMaterialMode(static_cast<BlockParamEmitter::AttachedMaterialMode>(0));
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    BlockParamEmitter loaded{Block::LoadTag{}};
    readAll(body, [&](Sl::Loader& l) { loaded.loadBody(l); });
    EXPECT_EQ(loaded.emitterId(), OptionalUuid(id));
    EXPECT_EQ(loaded.drawOrder(), BlockParamEmitter::EnumDrawOrder::BeforeParent);
    EXPECT_TRUE(loaded.onTerminate());
    EXPECT_EQ(static_cast<int>(loaded.materialMode()), 1); // no longer stored
    EXPECT_FALSE(loaded.drawOrderProp().isExternal());

    // Three bodies that must all still load. They share the same three properties, and only
    // revision 1 has the two mode groups after them.
    for (const uint32_t revision : {0u, 1u, 2u}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            {
                Sl::SaverGroup g("param_emitter", s, revision);
                block->emitterIdProp().save("emitter_id", s);
                block->onTerminateProp().save("on_terminate", s);
                block->drawOrderProp().save("draw_order", s);
                if (revision == 1) {
                    for (const char* name : {"material", "sorting"}) {
                        Sl::SaverGroup mode(name, s, 0);
                        // Default and override differ on purpose: with the flag set, the loader
                        // must pick 3, not 2.
                        s.writeUInt8("default", 2);
                        s.writeBool("overrided", true);
                        s.writeUInt8("override", 3);
                        s.writeBool("external", false);
                    }
                }
            }
            // Written after the group has closed. Reading 5 back later shows that the load
            // consumed the whole body and nothing beyond it, whatever the revision held.
            s.writeUInt32("next", 5);
        });
        BlockParamEmitter blank{Block::LoadTag{}};
        auto loader = revisionLoaderOver(bytes);
        blank.loadBody(*loader);
        // Revision 1 yields the stored override 3; the bodies without mode groups must leave both
        // modes at 1.
        const int expected = revision == 1 ? 3 : 1;
        EXPECT_EQ(static_cast<int>(blank.materialMode()), expected) << revision;
        EXPECT_EQ(static_cast<int>(blank.sortingMode()), expected) << revision;
        uint32_t next = 0;
        loader->readUInt32(&next);
        EXPECT_EQ(next, 5u);
    }
    // One above the newest revision accepted in the loop. The group is empty, so the number alone
    // has to cause the exception.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("param_emitter", s, 3); });
    BlockParamEmitter blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST_F(AttachFixture, ReflectionTranslatesTheAttachedEmitterThroughSystemIds)
{
    // The source effect: parent attaches child.
    EffectBuilder sourceBuilder("src");
    Emitter& sourceParent = sourceBuilder.addEmitter();
    Emitter& sourceChild = sourceBuilder.addEmitter();
    BlockParamEmitter& source = add(sourceParent, BlockParamEmitter::create());
    source.setEmitterId(OptionalUuid(sourceChild.id()));

    Emitter& parent = addEmitter();
    Emitter& counterpart = addEmitter();
    // Pairs the two emitters across the effects. Their own ids differ, and only the shared system
    // id says that they correspond.
    counterpart.systemIdRef() = sourceChild.systemId();
    BlockParamEmitter& target = add(parent, BlockParamEmitter::create());
    // The source holds an id that means nothing in this effect. The sync goes from that id to the
    // emitter's system id, finds the local emitter with the same one and stores its id as the
    // default, not as an override.
    target.syncReflection({&target, &source, nullptr, nullptr});
    EXPECT_EQ(target.emitterIdProp().defaultValue(), OptionalUuid(counterpart.id()));
    EXPECT_FALSE(target.emitterIdProp().hasOverride());

    const uuid own{{9}};
    // The value is an optional inside an optional: the outer one says that an override exists, the
    // inner one holds the id and may itself be empty. The second sync must update the default
    // beneath and leave this override in force.
    target.emitterIdProp().setOverride(boost::make_optional(OptionalUuid(own)));
    target.syncReflection({&target, &source, nullptr, nullptr});
    EXPECT_EQ(target.emitterId(), OptionalUuid(own));
    EXPECT_EQ(target.emitterIdProp().defaultValue(), OptionalUuid(counterpart.id()));
}

TEST_F(AttachFixture, EffectCompileRecordsEnabledAttachmentsOnly)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    child.setStandalone(false);
    add(child, BlockGlobParamTyped<float>::create());
    BlockParamEmitter& block = attach(parent, child);
    TestFunc& source = add<TestFunc>(parent, 0);
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(0).index);
    auto compiler = compile();
    ASSERT_TRUE(compiler->canExport());
    const EmitterExportCompilerBase* parentCompiler = nullptr;
    // Searches by id, so the test does not depend on the order in which the compiler holds the
    // emitters.
    for (uint32_t i = 0; i < compiler->numEmitters(); ++i) {
        if (compiler->emitterId(i) == parent.id()) {
            parentCompiler = compiler->emitterCompiler(i);
        }
    }
    ASSERT_NE(parentCompiler, nullptr);
    EXPECT_EQ(parentCompiler->attachedEmitters(),
              (std::vector<EmitterExportCompilerBase::AttachedEmitter>{{&block, &child}}));

    // With the child disabled, the block is still there and still holds the id, but no emitter
    // that gets compiled may record an attachment.
    child.setEnabled(false);
    compiler = compile();
    for (uint32_t i = 0; i < compiler->numEmitters(); ++i) {
        EXPECT_TRUE(compiler->emitterCompiler(i)->attachedEmitters().empty());
    }
}

TEST_F(AttachFixture, ReorderedGlobalParametersStopTheExportUntilTheInputsAreRebuilt)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    auto& first = add(child, BlockGlobParamTyped<float>::create());
    add(child, BlockGlobParamTyped<glm::vec2>::create());
    BlockParamEmitter& block = attach(parent, child);
    EXPECT_TRUE(block.attachedEmitterEnabled());
    // The same count, but the first input now names a parameter that is not at its place.
    child.removeBlock(first.id());
    // The new float goes behind the vec2, so the child now has vec2, float while the inputs still
    // describe the old float, then vec2. Both lists have two entries, which means that comparing
    // counts would miss the change.
    add(child, BlockGlobParamTyped<float>::create());
    EXPECT_EQ(block.numConnectors(), 2u);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    // Rebuilds this one block directly, without the effect's refresh pass, and that alone makes
    // the attachment usable again.
    block.rebuildInputs();
    EXPECT_TRUE(block.attachedEmitterEnabled());
}
