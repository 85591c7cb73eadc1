// The particle parameters: the user parameters with their updaters, position and velocity, then the
// emitter parameter that attaches other emitters.
//
// Sections and their suites:
//   1. User parameters, position and velocity  ParamUser, ParamFixture, ParamPositionVelocity
//   2. The emitter parameter                   ParamEmitter, AttachFixture

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/kind_queries.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_lifetime.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/blocks/param/block_param_user_updater.h"
#include "particle_layout_model/blocks/param/block_param_velocity.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/emitter_compile_setup.h"
#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

namespace {

// ---- User parameters, position and velocity ----

namespace UserParamTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// The stored user section of revision 0, with the setting it dropped since.
void writeUserSection(Sl::Saver& s, uint32_t revision)
{
    // The group has no name, and it closes when g leaves scope, so whatever the caller writes next
    // lies outside the user section.
    Sl::SaverGroup g(nullptr, s, revision);
    writeProp(s, "name", std::string("speed"));
    writeProp(s, "shared_burst", true);
    // Revision 0 holds one more nested group after the two settings. A loader has to step over it,
    // or the kind section that follows would be read from the wrong place.
    if (revision == 0) {
        Sl::SaverGroup dropped("dropped", s, 0);
        s.writeFloat(nullptr, 1.0f);
    }
}

// The setup base supplies the emitter and the compiler that the fixture tests use.
struct ParamFixture : testing::Test, EmitterCompileSetup {};

TEST(ParamUser, TypedKindsConnectorsAndInitExternal)
{
    auto quat = BlockParamUserTyped<glm::quat>::create();
    EXPECT_EQ(quat->init(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(quat->valueType(), EnumConnectorType::Quat);
    EXPECT_EQ(quat->name(), "<my param>");
    EXPECT_FALSE(quat->sharedBurst());
    // The updater takes its input type and its binding from the parameter it is built from, and it
    // counts as bound at once.
    const BlockParamUserUpdater updater(*quat);
    EXPECT_EQ(updater.connectors(), std::vector<Connector>{inputConnector(EnumConnectorType::Quat, 0)});
    EXPECT_EQ(updater.paramId(), quat->id());
    EXPECT_FALSE(updater.isRebindPending());

    auto value = BlockParamUserTyped<float>::create();
    EXPECT_EQ(value->connectors(),
              (std::vector<Connector>{{In, EnumConnectorType::Float, 0}, {Out, EnumConnectorType::Float, 1}}));
    TestOwner owner;
    value->setOwner(&owner);
    // Without an external initial value the input disappears, but the output keeps key 1 instead
    // of moving down to 0, so links to it stay valid.
    value->setInitExternal(false);
    EXPECT_EQ(value->connectors(), (std::vector<Connector>{{Out, EnumConnectorType::Float, 1}}));
    EXPECT_EQ(owner.changes, (std::vector<bool>{true, true}));

    // Start from an empty record, so that the list below holds just the reports of the three
    // setters.
    owner.changes.clear();
    value->setName(std::string("speed"));
    value->setSharedBurst(true);
    value->setInit(2.0f);
    // In call order: the name reports false, the shared burst setting and the initial value report
    // true.
    EXPECT_EQ(owner.changes, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(value->connectors().size(), 1u); // none of these rebuilds
}

TEST(ParamUser, SaveLoadKeepsEverySettingAndTheStoredRevision)
{
    auto block = BlockParamUserTyped<glm::vec2>::create();
    block->setName(std::string("wind"));
    block->setInit(glm::vec2(1, 2));
    // This setting is changed through the property and not the block's setter; it must be stored
    // all the same.
    block->initProp().setExternal(false);
    const Bytes bytes = blockToBytes(*block);
    const auto back = loadBlockFromBytes(bytes);
    auto& loaded = dynamic_cast<BlockParamUserTyped<glm::vec2>&>(*back);
    EXPECT_EQ(loaded.name(), "wind");
    EXPECT_TRUE(loaded.nameProp().hasOverride());
    EXPECT_EQ(loaded.init(), glm::vec2(1, 2));
    EXPECT_FALSE(loaded.isInitExternal());
    // A loaded block remembers the revision it was read from, here 1, while a block that was never
    // loaded has none.
    EXPECT_EQ(loaded.storedRevision(), 1);
    EXPECT_FALSE(block->storedRevision());

    // The kind group carries the block's own factory name.
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    const Bytes expected = bytesOf([&](Sl::Saver& s) {
        {
            // The inner braces close the user group before the kind group opens. Without them the
            // kind group would be nested inside it and the bytes would differ.
            Sl::SaverGroup user(nullptr, s, 1);
            block->nameProp().save("name", s);
            block->sharedBurstProp().save("shared_burst", s);
        }
        Sl::SaverGroup kind("param_user_vec2", s, 1);
        block->initProp().save("init", s);
    });
    EXPECT_EQ(body, expected);
}

TEST(ParamUser, OlderUserSectionSkipsItsDroppedSetting)
{
    // The user section stays at revision 0 while the kind section varies, because the two are
    // versioned separately. The stored revision that the block reports is that of the kind
    // section.
    for (const uint32_t kindRevision : {0u, 1u}) {
        const Bytes bytes = bytesOf([&](Sl::Saver& s) {
            writeUserSection(s, 0);
            Sl::SaverGroup kind("param_user_float", s, kindRevision);
            writeProp(s, "init", 3.0f);
        });
        BlockParamUserTyped<float> block{Block::LoadTag{}};
        readAll(bytes, [&](Sl::Loader& l) { block.loadBody(l); });
        EXPECT_EQ(block.name(), "speed");
        EXPECT_TRUE(block.sharedBurst());
        EXPECT_EQ(block.init(), 3.0f);
        EXPECT_EQ(block.storedRevision(), static_cast<int32_t>(kindRevision));
    }
    // Revision 2 of the user section is newer than the loader knows. The exception has to come
    // from that section, as no kind section follows it.
    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g(nullptr, s, 2); });
    BlockParamUserTyped<float> block{Block::LoadTag{}};
    EXPECT_THROW(block.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

TEST(ParamUser, ReflectionFollowsSharedSettingsAndKeepsTheInitOverride)
{
    auto target = BlockParamUserTyped<float>::create();
    auto source = BlockParamUserTyped<float>::create();
    target->setName(std::string("own"));
    target->setSharedBurst(true);
    target->setInit(5.0f);
    // The source is changed through its defaults, so it has no override of its own for the name or
    // the initial value.
    source->nameProp().setDefault("src");
    source->initProp().setDefault(9.0f);
    // The list holds the target itself and null entries, and the merge has to cope with both.
    target->syncReflection({target.get(), nullptr, source.get(), nullptr});
    EXPECT_EQ(target->name(), "src");
    // The target's override of true is gone and the source's false shows through, just as "own"
    // gave way to "src" above.
    EXPECT_FALSE(target->sharedBurst());
    // The initial value is treated differently: the override 5 still decides the result, and the 9
    // from the source lands in the default beneath it.
    EXPECT_EQ(target->init(), 5.0f);
    EXPECT_EQ(target->initProp().defaultValue(), 9.0f);
}

TEST(ParamUser, UpdaterCopiesWaitForRebindingAndStoreTheirBinding)
{
    auto param = BlockParamUserTyped<glm::vec3>::create();
    BlockParamUserUpdater updater(*param);
    const auto clone = updater.clone();
    auto& copy = dynamic_cast<BlockParamUserUpdater&>(*clone);
    // A clone still names the old parameter, so it is marked as waiting until someone assigns an
    // id, which may differ when the parameter was copied along with it.
    EXPECT_TRUE(copy.isRebindPending());
    EXPECT_EQ(copy.paramId(), param->id());
    EXPECT_EQ(copy.type(), EnumConnectorType::Vec3);
    const auto revision = copy.revision();
    // Assigning an id ends the wait without raising the revision. The id used here belongs to no
    // parameter, so the setter does not check its target.
    copy.setParamId(updater.id());
    EXPECT_FALSE(copy.isRebindPending());
    EXPECT_EQ(copy.revision(), revision);

    const auto back = loadBlockFromBytes(blockToBytes(updater));
    auto& loaded = dynamic_cast<BlockParamUserUpdater&>(*back);
    EXPECT_EQ(loaded.paramId(), param->id());
    EXPECT_EQ(loaded.type(), EnumConnectorType::Vec3);
    // Unlike a clone, a loaded updater is bound straight away, because the stored id is meant to
    // be used as it is.
    EXPECT_FALSE(loaded.isRebindPending());

    // A value type beyond the known codes is corrupted data.
    const Bytes bad = bytesOf([&](Sl::Saver& s) {
        Sl::SaverGroup g("block_param_user_updater", s, 0);
        s.writeUInt32("type", 4);
        // The id is a valid one, which leaves the type code as the reason for the refusal.
        Sl::saveUuid("param_id", s, param->id());
    });
    BlockParamUserUpdater blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(bad)), Sl::CorruptedDataException);
}

TEST_F(ParamFixture, SharedBurstKeepsTheInputOutOfTheBurstChain)
{
    auto& param = add(*emitter, BlockParamUserTyped<float>::create());
    TestFunc& source = add<TestFunc>(*emitter, 0);
    emitter->connectBlocks(source, TestFunc::OutputKey, param, BlockParamUser::InitKey);
    param.setSharedBurst(true);
    // compileInit fills the init and burst chains in one call, and compileUpdate fills the third.
    // Separate builders show which operations end up where.
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    param.compileInit(init, burst);
    param.compileUpdate(update);
    // The source comes before the parameter that reads it. In the burst chain the source is
    // missing, since with a shared burst the input is not evaluated there.
    EXPECT_EQ(init.operations(), (std::vector<ExportOperation>{{&source, 0}, {&param, 0}}));
    EXPECT_EQ(burst.operations(), (std::vector<ExportOperation>{{&param, 0}}));
    // The connected input belongs to initialisation, so the update chain holds the parameter
    // without its source.
    EXPECT_EQ(update.operations(), (std::vector<ExportOperation>{{&param, 0}}));
    EXPECT_TRUE(update.usedOutputs().empty()); // a root operation
}

TEST_F(ParamFixture, ReadingTheParameterBeforeItIsInitialisedIsCircular)
{
    auto& param = add(*emitter, BlockParamUserTyped<float>::create());
    TestFunc& reader = add<TestFunc>(*emitter, 1);
    emitter->connectBlocks(param, BlockParamUser::OutputKey, reader, 0);
    // This closes the loop: the parameter needs the reader for its initial value, and the reader
    // needs the parameter's output.
    emitter->connectBlocks(reader, TestFunc::OutputKey, param, BlockParamUser::InitKey);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    // Compiling the input arrives back at the parameter before its own operation exists, which is
    // recorded as one circular link.
    param.compileInit(init, burst);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);

    // The update context adds the parameter as a root operation.
    reader.compileForUpdate(update, emitter->linkAt(0));
    ASSERT_FALSE(update.operations().empty());
    // In the update context the same wiring is legal, as the parameter already holds a value. It
    // has to come first, ahead of the operations that read it.
    EXPECT_EQ(update.operations().front(), (ExportOperation{&param, 0}));
}

TEST_F(ParamFixture, UpdaterCompilesItsInputAndWritesItsSlot)
{
    auto& param = add(*emitter, BlockParamUserTyped<float>::create());
    auto& updater = add(*emitter, std::make_unique<BlockParamUserUpdater>(param));
    TestFunc& source = add<TestFunc>(*emitter, 0);
    emitter->connectBlocks(source, TestFunc::OutputKey, updater, BlockParamUserUpdater::InputKey);
    EXPECT_EQ(updater.targetParam(), &param);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    // An updater adds nothing at initialisation, even with a connected input; its work belongs to
    // the update chain.
    updater.compileInit(init, burst);
    updater.compileUpdate(update);
    EXPECT_TRUE(init.operations().empty());
    EXPECT_EQ(update.operations(), (std::vector<ExportOperation>{{&source, 0}, {&updater, 0}}));

    // The emitter does contain a block with this id, but it is of another kind, so finding the id
    // is not enough for targetParam.
    updater.setParamId(source.id());
    EXPECT_EQ(updater.targetParam(), nullptr); // no user parameter: nothing to read
}

TEST_F(ParamFixture, LifetimeIsReadAfterItsInitialisationOnly)
{
    auto& lifetime = add(*emitter, BlockParamLifetime::create());
    EXPECT_EQ(lifetime.connectors(), (std::vector<Connector>{{Out, EnumConnectorType::Float, 0}}));
    TestFunc& reader = add<TestFunc>(*emitter, 1);
    emitter->connectBlocks(lifetime, 0, reader, 0);
    const Link link = emitter->linkAt(0);

    // There is one builder per context, and early stays separate so that the read before
    // initialisation does not disturb the init chain checked later.
    ExportChainBuilder early(compiler), init(compiler), burst(compiler), update(compiler), construct(compiler);
    // Nothing has initialised the lifetime in this chain yet, so the read is recorded as circular.
    lifetime.compileForInit(early, link);
    EXPECT_EQ(compiler->circularLinks().size(), 1u);
    lifetime.compileInit(init, burst);
    // After compileInit the same read is satisfied by the operation already in the chain and adds
    // no second one.
    lifetime.compileForInit(init, link);
    EXPECT_EQ(init.operations(), (std::vector<ExportOperation>{{&lifetime, 0}}));
    // Reads during update and at termination need no operation of the lifetime block, so this
    // chain stays empty.
    lifetime.compileForUpdate(update, link);
    lifetime.compileForTerminator(update, link);
    EXPECT_TRUE(update.operations().empty());
    lifetime.compileForConstructor(construct, link);
    // The repeated request must not add the operation again; the constructor chain ends up with a
    // single entry.
    lifetime.compileForConstructor(construct, link);
    EXPECT_EQ(construct.operations(), (std::vector<ExportOperation>{{&lifetime, 0}}));

    // The lifetime has no settings to store, so its body is as long as that of a saver that writes
    // nothing.
    EXPECT_EQ(bytesOf([&](Sl::Saver& s) { lifetime.saveBody(s); }), bytesOf([](Sl::Saver&) {}));
}

TEST(ParamPositionVelocity, NewBlocksAndOptions)
{
    auto position = BlockParamPosition::create();
    EXPECT_TRUE(position->applyRot());
    EXPECT_TRUE(position->isInitExternal());
    EXPECT_EQ(position->connectors(),
              (std::vector<Connector>{{In, EnumConnectorType::Vec3, 0}, {Out, EnumConnectorType::Vec3, 1}}));
    // The external flag of this option adds no input. The connectors depend on the initial value,
    // as the next step shows.
    position->applyRotProp().setExternal(true);
    EXPECT_EQ(position->connectors().size(), 2u);
    position->setInitExternal(false);
    EXPECT_EQ(position->connectors(), (std::vector<Connector>{{Out, EnumConnectorType::Vec3, 1}}));

    auto velocity = BlockParamVelocity::create();
    const auto revision = velocity->revision();
    // Changing the option raises the block's revision, which is how a change to it can be noticed.
    velocity->setAddVel(false);
    EXPECT_FALSE(velocity->addVel());
    EXPECT_NE(velocity->revision(), revision);
    // Passing none removes the override, so the default of true is visible again.
    velocity->setAddVel(boost::none);
    EXPECT_TRUE(velocity->addVel());

    RecordingWriter writer;
    velocity->writeExport(writer, 0);
    position->writeExport(writer, 0);
    RecordingChecker checker;
    velocity->checkExport(checker);
    position->checkExport(checker);
    EXPECT_EQ(writer.calls,
              (std::vector<std::pair<int, unsigned int>>{{ParamVelocitySlot, 0}, {ParamPositionSlot, 0}}));
    EXPECT_EQ(checker.slots, (std::vector<int>{ParamVelocitySlot, ParamPositionSlot}));
}

TEST(ParamPositionVelocity, OlderPositionBodyHasNoOptionsSection)
{
    const Bytes bytes = bytesOf([](Sl::Saver& s) {
        writeUserSection(s, 1);
        {
            // Revision 0 of the kind section holds the initial value alone, with no options after
            // it.
            Sl::SaverGroup kind("param_position", s, 0);
            writeProp(s, "init", glm::vec3(1, 2, 3));
        }
        // This number stands directly behind the body. A loader that looked for options would
        // consume part of it, and the read of 77 below would fail.
        s.writeUInt32("next", 77); // the next stored item
    });
    BlockParamPosition block{Block::LoadTag{}};
    auto loader = revisionLoaderOver(bytes);
    block.loadBody(*loader);
    EXPECT_TRUE(block.applyRot());
    // The option has to come from the default and must not appear as an override that the stored
    // block never had.
    EXPECT_FALSE(block.applyRotProp().hasOverride());
    uint32_t next = 0;
    loader->readUInt32(&next);
    EXPECT_EQ(next, 77u);

    auto velocity = BlockParamVelocity::create();
    velocity->setApplyRot(false);
    // The external flag is stored apart from the value, so after loading addVel is still true and
    // is marked external as well.
    velocity->addVelProp().setExternal(true);
    const auto back = loadBlockFromBytes(blockToBytes(*velocity));
    auto& loaded = dynamic_cast<BlockParamVelocity&>(*back);
    EXPECT_FALSE(loaded.applyRot());
    EXPECT_TRUE(loaded.addVel());
    EXPECT_TRUE(loaded.addVelProp().isExternal());
    EXPECT_EQ(loaded.factoryName().text(), "param_velocity");
}

TEST_F(ParamFixture, RemovingAParameterRemovesItsUpdatersAndFreesItsIndex)
{
    auto& first = add(*emitter, BlockParamUserTyped<float>::create());
    auto& second = add(*emitter, BlockParamUserTyped<float>::create());
    auto& updater = add(*emitter, std::make_unique<BlockParamUserUpdater>(first));
    // The id is copied because removing the parameter destroys its updater too, after which the
    // reference must not be used.
    const uuid updaterId = updater.id();
    // The index is likewise copied now, as the entry goes away with the parameter.
    const auto firstIndex = emitter->userParamIndices().at(first.id());
    EXPECT_NE(firstIndex, emitter->userParamIndices().at(second.id()));

    emitter->removeBlock(first.id());
    EXPECT_EQ(emitter->findBlock(updaterId), nullptr);
    auto& third = add(*emitter, BlockParamUserTyped<float>::create());
    // The second parameter keeps its index, so the newcomer gets the one that was freed: indices
    // are reused and not counted upwards.
    EXPECT_EQ(emitter->userParamIndices().at(third.id()), firstIndex);
}

TEST_F(ParamFixture, UpdaterWithoutItsParameterIsInvalid)
{
    auto param = BlockParamUserTyped<float>::create();
    // The updater is in the emitter but the parameter is not, so its id leads nowhere during
    // compilation.
    auto& updater = add(*emitter, std::make_unique<BlockParamUserUpdater>(*param)); // not in the emitter
    ExportChainBuilder update(compiler);
    updater.compileUpdate(update);
    EXPECT_TRUE(update.operations().empty());
    // The missing target is reported through the compiler's list of invalid blocks, and no
    // operation is added for it.
    EXPECT_EQ(compiler->invalidBlocks().size(), 1u);
}

} // namespace UserParamTests

// ---- The emitter parameter ----

namespace ParamEmitterTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

using OptionalUuid = boost::optional<uuid>;

// An effect whose first emitter can attach the others.
struct AttachFixture : testing::Test {
    Emitter& addEmitter() { return builder.addEmitter(); }

    BlockParamEmitter& attach(Emitter& parent, const Emitter& child)
    {
        // The block joins the parent before the id is set, because the child is looked up through
        // the effect and a loose block finds nothing. The inputs are made from the global
        // parameters the child has at that moment, so tests add those first.
        BlockParamEmitter& block = add(parent, BlockParamEmitter::create());
        block.setEmitterId(OptionalUuid(child.id()));
        return block;
    }

    std::shared_ptr<TestSystemCompiler> compile()
    {
        // Each call makes a new compiler, so errors of an earlier compile cannot show up in a
        // later one.
        auto compiler = std::make_shared<TestSystemCompiler>(effect);
        compiler->compile();
        return compiler;
    }

    // The builder must be declared before effect, since members are initialised in declaration
    // order and the reference is taken from it.
    EffectBuilder builder;
    System& effect = builder.effect();
};

// A checker that refuses the emitter-parameter kind and leaves the other answers alone.
class AttachRefusingCompiler : public TestEmitterCompiler {
public:
    using TestEmitterCompiler::TestEmitterCompiler;
    bool checkParamEmitter(const BlockParamEmitter&) override { return false; }
};

TEST(ParamEmitter, NewBlockAttachesNothing)
{
    auto block = BlockParamEmitter::create();
    EXPECT_TRUE(block->connectors().empty());
    EXPECT_FALSE(block->onTerminate());
    EXPECT_EQ(block->drawOrder(), BlockParamEmitter::EnumDrawOrder::AfterParent);
    EXPECT_EQ(static_cast<int>(block->materialMode()), 1);
    EXPECT_EQ(static_cast<int>(block->sortingMode()), 1);
    EXPECT_EQ(block->emitterId(), boost::none);
    // Having no emitter attached counts as not enabled, so callers need no separate check for an
    // empty id.
    EXPECT_FALSE(block->attachedEmitterEnabled());
    EXPECT_EQ(attachedMaterialMode(*block), 1);
    // The helper follows the property and gives its number: 1 for a new block, 0 after this
    // change.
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
    const auto revision = block.revision();
    // Setting the id builds the inputs at once and raises the revision.
    block.setEmitterId(OptionalUuid(child.id()));
    EXPECT_NE(block.revision(), revision);
    // An input's key is the id word of its parameter and not its position, so keys are neither
    // small nor consecutive.
    const std::vector<Connector> expected{inputConnector(EnumConnectorType::Float, static_cast<int32_t>(f.idWord())),
                                          inputConnector(EnumConnectorType::Vec3, static_cast<int32_t>(v.idWord())),
                                          inputConnector(EnumConnectorType::Quat, static_cast<int32_t>(q.idWord()))};
    EXPECT_EQ(block.connectors(), expected);
    const uuid& id = f.globParamId();
    // The id word is made of the first four id bytes, lowest first: bytes 1, 2, 3, 4 would give
    // 0x04030201.
    EXPECT_EQ(f.idWord(), uint32_t(id.data[0]) | uint32_t(id.data[1]) << 8 | uint32_t(id.data[2]) << 16
                              | uint32_t(id.data[3]) << 24);
    // This lookup goes by position, while the name lookup below goes by key. An unknown key gives
    // an empty name.
    EXPECT_EQ(block.attachedGlobalParamId(1), v.idWord());
    EXPECT_EQ(block.attachedGlobalParamName(static_cast<int32_t>(f.idWord())), "size");
    EXPECT_EQ(block.attachedGlobalParamName(static_cast<int32_t>(f.idWord() + 1)), "");
    EXPECT_TRUE(block.attachedEmitterEnabled());
    child.setEnabled(false);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    // Enable the child again, so that the refusal further down can only come from the removed
    // parameter.
    child.setEnabled(true);

    // Renaming marks the child changed; the effect's update pass rebuilds the inputs.
    child.removeBlock(q.id());
    EXPECT_EQ(block.connectors().size(), 3u); // stale until rebuilt
    EXPECT_FALSE(block.attachedEmitterEnabled()); // an input names a parameter that is gone
    // Position 2 belonged to the removed parameter, and a position without a parameter gives 0.
    EXPECT_EQ(block.attachedGlobalParamId(2), 0u);
    // The mark comes first and the refresh second, as the pass rebuilds the inputs for emitters
    // marked as changed.
    child.markGlobalParamsChanged();
    effect.refreshAttachedEmitterBlocks();
    EXPECT_EQ(block.connectors().size(), 2u);
    EXPECT_TRUE(block.attachedEmitterEnabled());

    block.setEmitterId(OptionalUuid());
    EXPECT_TRUE(block.connectors().empty());
    EXPECT_FALSE(block.attachedEmitterEnabled());
}

TEST_F(AttachFixture, MissingEmitterBehavesAsUnattached)
{
    Emitter& parent = addEmitter();
    BlockParamEmitter& block = add(parent, BlockParamEmitter::create());
    // The setter accepts an id that no emitter in the effect has. The queries then answer as if
    // nothing were attached.
    block.setEmitterId(OptionalUuid(uuid{{7, 7, 7}}));
    EXPECT_TRUE(block.connectors().empty());
    EXPECT_EQ(block.attachedEmitter(), nullptr);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    EXPECT_EQ(block.attachedGlobalParamId(0), 0u);

    // Outside an effect nothing is found either.
    auto loose = BlockParamEmitter::create();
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
    // The keys are generated, so they are read from the connectors. Both inputs hang on one source
    // to show that it is compiled just once.
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(0).index);
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(1).index);

    auto systemCompiler = std::make_shared<TestSystemCompiler>(effect);
    auto compiler = std::make_shared<TestEmitterCompiler>(*systemCompiler, parent);
    ExportChainBuilder init(compiler), burst(compiler), update(compiler);
    block.compileInit(init, burst);
    block.compileUpdate(update);
    // Operation 0 makes the attachment, and then each input has a setting operation at 100 plus
    // its position. With two inputs these are 100 and 101.
    const std::vector<ExportOperation> initial{{&source, 0}, {&block, 0}, {&block, 100}, {&block, 101}};
    EXPECT_EQ(init.operations(), initial);
    EXPECT_EQ(burst.operations(), initial);
    // On update the settings come first and operation 1 closes the chain; operation 0 does not
    // appear.
    EXPECT_EQ(update.operations(),
              (std::vector<ExportOperation>{{&source, 0}, {&block, 100}, {&block, 101}, {&block, 1}}));

    // When the checker refuses the block, its inputs are not compiled either, so even the source
    // stays out of the three chains.
    auto refusing = std::make_shared<AttachRefusingCompiler>(*systemCompiler, parent);
    ExportChainBuilder init2(refusing), burst2(refusing), update2(refusing);
    block.compileInit(init2, burst2);
    block.compileUpdate(update2);
    EXPECT_TRUE(init2.operations().empty());
    EXPECT_TRUE(burst2.operations().empty());
    EXPECT_TRUE(update2.operations().empty());

    RecordingWriter writer;
    block.writeExport(writer, 101);
    EXPECT_EQ(writer.calls, (std::vector<std::pair<int, unsigned int>>{{ParamEmitterSlot, 101}}));
}

TEST_F(AttachFixture, EmittersAttachingEachOtherCannotBeExported)
{
    Emitter& a = addEmitter();
    Emitter& b = addEmitter();
    attach(a, b);
    attach(b, a);
    EXPECT_TRUE(a.attachesEmitter(b.id()));
    // The search follows attachments through other emitters: a attaches b and b attaches a, so a
    // reaches itself.
    EXPECT_TRUE(a.attachesEmitter(a.id()));
    const auto compiler = compile();
    EXPECT_FALSE(compiler->canExport());
    // The number of errors is left open, since a cycle may be reported from more than one emitter;
    // the first message is what counts.
    ASSERT_FALSE(compiler->errors().empty());
    EXPECT_EQ(compiler->errors().front().message,
              "Attached emitters form a cycle. Remove an attachment of the cycle.");
}

TEST_F(AttachFixture, AttachedCapacitiesBeyond32BitsAreRefused)
{
    Emitter& parent = addEmitter();
    Emitter& child = addEmitter();
    child.setStandalone(false);
    // Capacities multiply along an attachment: 0x8000 times 0xFFFF is 2147450880, which still fits
    // into 32 bits.
    parent.setMaxNumParticles(0x8000u);
    child.setMaxNumParticles(0xFFFFu);
    attach(parent, child);
    auto compiler = compile();
    EXPECT_TRUE(compiler->canExport()) << compiler->errors().size();

    // The product is now 4294967296, one more than the largest 32-bit value, so a 32-bit
    // multiplication would wrap to 0 and miss it.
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
    // The id is stored as a default and the settings below as overrides, so both forms go through
    // the save and load.
    block->emitterIdProp().setDefault(OptionalUuid(id));
    block->setDrawOrder(BlockParamEmitter::EnumDrawOrder::BeforeParent);
    block->setOnTerminate(true);
    block->setMaterialMode(static_cast<BlockParamEmitter::AttachedMaterialMode>(0));
    const Bytes body = bytesOf([&](Sl::Saver& s) { block->saveBody(s); });
    BlockParamEmitter loaded{Block::LoadTag{}};
    readAll(body, [&](Sl::Loader& l) { loaded.loadBody(l); });
    EXPECT_EQ(loaded.emitterId(), OptionalUuid(id));
    EXPECT_EQ(loaded.drawOrder(), BlockParamEmitter::EnumDrawOrder::BeforeParent);
    EXPECT_TRUE(loaded.onTerminate());
    // The saved block had 0 here, but the loaded one shows the 1 of a new block.
    EXPECT_EQ(static_cast<int>(loaded.materialMode()), 1); // no longer stored
    EXPECT_FALSE(loaded.drawOrderProp().isExternal());

    // Of the three revisions that load, revision 1 alone carries the two mode groups. The loader
    // has to consume them there and must not expect them in 0 or 2.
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
                        // The group is written by hand as default, override flag, override and
                        // external flag. Default 2 and override 3 differ, so the result shows
                        // which one was used.
                        s.writeUInt8("default", 2);
                        s.writeBool("overrided", true);
                        s.writeUInt8("override", 3);
                        s.writeBool("external", false);
                    }
                }
            }
            // This marker follows the body, so reading 5 from it later shows that the loader
            // stopped at the right place in each revision.
            s.writeUInt32("next", 5);
        });
        BlockParamEmitter blank{Block::LoadTag{}};
        auto loader = revisionLoaderOver(bytes);
        blank.loadBody(*loader);
        // Revision 1 gives the stored override 3; the others fall back to the 1 of a new block.
        const int expected = revision == 1 ? 3 : 1;
        EXPECT_EQ(static_cast<int>(blank.materialMode()), expected) << revision;
        EXPECT_EQ(static_cast<int>(blank.sortingMode()), expected) << revision;
        uint32_t next = 0;
        loader->readUInt32(&next);
        EXPECT_EQ(next, 5u);
    }
    // Revision 2 is the newest that loads, so 3 has to be refused.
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
    // The two emitters have different ids but now share a system id, which is the link used to
    // find the counterpart in the target's effect.
    counterpart.systemIdRef() = sourceChild.systemId();
    BlockParamEmitter& target = add(parent, BlockParamEmitter::create());
    target.syncReflection({&target, &source, nullptr, nullptr});
    // The default names the emitter of this effect and not the child in the source effect, whose
    // id would find nothing here.
    EXPECT_EQ(target.emitterIdProp().defaultValue(), OptionalUuid(counterpart.id()));
    EXPECT_FALSE(target.emitterIdProp().hasOverride());

    const uuid own{{9}};
    // The optional is nested: the outer one says whether there is an override, the inner one which
    // emitter it names. An override to no emitter thus differs from having no override.
    target.emitterIdProp().setOverride(boost::make_optional(OptionalUuid(own)));
    target.syncReflection({&target, &source, nullptr, nullptr});
    EXPECT_EQ(target.emitterId(), OptionalUuid(own));
    // The default beneath the override is still kept in step with the source, so removing the
    // override would bring back the counterpart.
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
    // The generated input is connected as well, so the compile covers an attachment with a setting
    // that has a source.
    parent.connectBlocks(source, TestFunc::OutputKey, block, block.connectorAt(0).index);
    auto compiler = compile();
    ASSERT_TRUE(compiler->canExport());
    const EmitterExportCompilerBase* parentCompiler = nullptr;
    // The parent is looked up by id, so the test does not depend on the order in which the
    // compiler lists emitters.
    for (uint32_t i = 0; i < compiler->numEmitters(); ++i) {
        if (compiler->emitterId(i) == parent.id()) {
            parentCompiler = compiler->emitterCompiler(i);
        }
    }
    ASSERT_NE(parentCompiler, nullptr);
    // The record pairs the attaching block with the attached emitter, both as pointers into the
    // effect.
    EXPECT_EQ(parentCompiler->attachedEmitters(),
              (std::vector<EmitterExportCompilerBase::AttachedEmitter>{{&block, &child}}));

    // The attachment itself stays in place; disabling the child is enough to keep it out of the
    // records of all compiled emitters.
    child.setEnabled(false);
    // The earlier compiler is replaced here, so parentCompiler must not be used from now on and
    // the loop asks the new one.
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
    // The child held float, vec2 and now holds vec2, float. Comparing counts would find two on
    // both sides, so the check has to compare each input with the parameter at its position.
    add(child, BlockGlobParamTyped<float>::create());
    EXPECT_EQ(block.numConnectors(), 2u);
    EXPECT_FALSE(block.attachedEmitterEnabled());
    // Rebuilding on the block itself also works, without a mark on the child or the update pass of
    // the effect.
    block.rebuildInputs();
    EXPECT_TRUE(block.attachedEmitterEnabled());
}

} // namespace ParamEmitterTests

} // namespace
