// The global blocks, the emitter's and effect's values read by particles: the plain ones with their
// export slots, then the global parameter.
//
// Sections and their suites:
//   1. Global blocks and their export slots  GlobalBlocks, ExportKinds
//   2. The global parameter                  GlobParam

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/glob/block_glob_camera_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_dir.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_pos.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_rot.h"
#include "particle_layout_model/blocks/glob/block_glob_emitter_traveled_dist.h"
#include "particle_layout_model/blocks/glob/block_glob_num_particles.h"
#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_system_time.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/testing/block_shorthands.h"
#include "particle_layout_model/testing/effect_builder.h"
#include "particle_layout_model/testing/export_kinds.h"
#include "particle_layout_model/testing/recording_visitors.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "serializer/exceptions.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <typeindex>

namespace {

// ---- Global blocks and their export slots ----

namespace GlobalBlockTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// One row of the table the tests below run over. The factory is stored instead of a block, because
// each test needs fresh blocks of its own.
struct GlobKind {
    const char* name;
    EnumConnectorType output;
    KindSlot slot;
    std::function<std::unique_ptr<Block>()> create;
};

// The list is built on the first call and then shared by the tests. A new global block of this
// plain kind needs a row here to be covered by them.
const std::vector<GlobKind>& globKinds()
{
    static const std::vector<GlobKind> list{
        {"glob_emitter_pos", EnumConnectorType::Vec3, GlobEmitterPosSlot, [] { return BlockGlobEmitterPos::create(); }},
        {"glob_emitter_dir", EnumConnectorType::Vec3, GlobEmitterDirSlot, [] { return BlockGlobEmitterDir::create(); }},
        {"glob_emitter_rot", EnumConnectorType::Quat, GlobEmitterRotSlot, [] { return BlockGlobEmitterRot::create(); }},
        {"glob_time", EnumConnectorType::Float, GlobTimeSlot, [] { return BlockGlobTime::create(); }},
        {"glob_system_time", EnumConnectorType::Float, GlobSystemTimeSlot,
         [] { return BlockGlobSystemTime::create(); }},
        {"glob_num_particles", EnumConnectorType::Float, GlobNumParticlesSlot,
         [] { return BlockGlobNumParticles::create(); }},
        {"glob_camera_dir", EnumConnectorType::Vec3, GlobCameraDirSlot, [] { return BlockGlobCameraDir::create(); }},
        {"glob_emitter_traveled_dist", EnumConnectorType::Float, GlobEmitterTraveledDistSlot,
         [] { return BlockGlobEmitterTraveledDist::create(); }},
    };
    return list;
}

// These blocks have no properties, so their one output is their whole interface, and its key 0 has
// to stay the same for links to find it.
TEST(GlobalBlocks, OneOutputOfTheKindsValueTypeWithKeyZero)
{
    for (const GlobKind& kind : globKinds()) {
        const auto block = kind.create();
        ASSERT_EQ(block->numConnectors(), 1u) << kind.name;
        EXPECT_EQ(block->connectorAt(0), outputConnector(kind.output, 0)) << kind.name;
        EXPECT_EQ(block->factoryName().text(), kind.name);
        EXPECT_TRUE(block->props().empty());

        // A clone is a new block with its own id and starts without connectors, although the
        // original has one.
        const auto clone = block->clone();
        EXPECT_NE(clone->id(), block->id());
        EXPECT_EQ(clone->numConnectors(), 0u);
        // Applying typeid to the dereferenced pointer gives the type of the object itself and not
        // of the base class, so a clone cut down to a base type would fail.
        EXPECT_EQ(std::type_index(typeid(*clone)), std::type_index(typeid(*block)));
    }
}

// With no values to store, the risk is in reading too many or too few bytes. A second block saved
// right behind the first shows it, since its id comes back correctly only if the first record
// ended where it should.
TEST(GlobalBlocks, BodyIsOneEmptyGroupAndTheNextRecordReadsOn)
{
    for (const GlobKind& kind : globKinds()) {
        const auto first = kind.create();
        const auto second = BlockGenPeriodic::create();
        const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& s) {
            first->save(s);
            second->save(s);
        });
        auto loader = revisionLoaderOver(bytes);
        EXPECT_EQ(loadBlock(*loader)->id(), first->id());
        EXPECT_EQ(loadBlock(*loader)->id(), second->id());
        // Nothing may be left over once both records are read.
        EXPECT_EQ(remaining(*loader), 0u);

        // The registry makes the block from its name alone, so this also checks that the kind is
        // registered. Its body knows revision 0, and 1 is refused.
        const auto blank = BlockRegistry::instance().create(kind.name);
        const Bytes newer = bytesOf([&](Sl::Saver& s) { Sl::SaverGroup g(kind.name, s, 1); });
        EXPECT_THROW(blank->loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException) << kind.name;
    }
}

// Exporting a block means calling the method meant for its kind on a checker or a writer. The
// recording versions note which slot was called, so a block wired to another kind's method is
// found.
TEST(ExportKinds, EachKindReachesItsOwnCheckerAndWriterSlot)
{
    struct Case {
        std::unique_ptr<Block> block;
        KindSlot slot;
    };
    // Filled with push_back, because a case owns its block through a unique_ptr and cannot be
    // copied out of an initializer list.
    std::vector<Case> cases;
    for (const GlobKind& kind : globKinds()) {
        cases.push_back({kind.create(), kind.slot});
    }
    cases.push_back({BlockPositioner::create(), PositionerSlot});
    cases.push_back({BlockGenEvenPeriodic::create(), GenEvenPeriodicSlot});
    cases.push_back({BlockGenPeriodic::create(), GenPeriodicSlot});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.block->factoryName().text());
        // The slot in the table is compared with the one looked up by name, so a wrong row fails
        // here and is not mistaken for a fault in the block.
        EXPECT_EQ(c.slot, kindSlot(c.block->factoryName().text()));
        RecordingChecker checker;
        // The checker is told to refuse this slot, so a false result shows that the block passes
        // the checker's answer on. The list compared next also shows that it asked exactly once.
        checker.refused.insert(c.slot);
        EXPECT_FALSE(c.block->checkExport(checker));
        EXPECT_EQ(checker.slots, std::vector<int>{c.slot});

        RecordingWriter writer;
        c.block->writeExport(writer, 0);
        // A second index, far from 0, shows that the number is handed through unchanged.
        c.block->writeExport(writer, 101);
        const std::vector<std::pair<int, unsigned int>> expected{{c.slot, 0}, {c.slot, 101}};
        EXPECT_EQ(writer.calls, expected);
    }
}

TEST(ExportKinds, BaseCheckerAcceptsAndNamesTheCSharpRefusals)
{
    // Overrides nothing, so the answers below are those of the base class, which accepts a kind
    // unless a derived checker refuses it.
    struct Checker : EmitterExportValidityChecker {};
    Checker checker;
    for (const GlobKind& kind : globKinds()) {
        EXPECT_TRUE(kind.create()->checkExport(checker)) << kind.name;
    }
    EXPECT_TRUE(BlockPositioner::create()->checkExport(checker));
    EXPECT_TRUE(BlockGenPeriodic::create()->checkExport(checker));

    // Two different ids, so that an emitter and a block id swapped inside the error would be
    // noticed.
    const boost::uuids::uuid emitter{{1}}, block{{2}};
    const ExportError error = EmitterExportValidityChecker::validationError(
        EmitterExportValidityChecker::CSharpGeneratorCode::EvenPeriodic, emitter, block);
    EXPECT_EQ(error.kind, ExportErrorKind::TargetOwn);
    // EvenPeriodic has code 2 and the approximate rate below has code 0. The numbers are compared
    // directly, so reordering the codes breaks the test.
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.target, "C#");
    EXPECT_EQ(error.message,
              "C# v1.2: 'Even Periodic' generator is not supported. Use C# v1.3 or change generator type.");
    EXPECT_EQ(error.emitterId, emitter);
    EXPECT_EQ(error.blockId, block);
    EXPECT_EQ(EmitterExportValidityChecker::validationMessage(0),
              "C# v1.2: 'Approx Rate' generator is not supported. Use C# v1.3 or change generator type.");
    // A code without a message of its own gets a general text instead of failing.
    EXPECT_EQ(EmitterExportValidityChecker::validationMessage(7), "C#: Unknown validation error.");
}

} // namespace GlobalBlockTests

// ---- The global parameter ----

namespace GlobParamTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;

// A parameter has an id of its own beside the block id. Creating and cloning give a new one, while
// saving and loading keep it, so a loaded parameter is still the same parameter.
TEST(GlobParam, NewBlockHasOneOutputAndItsOwnId)
{
    auto block = BlockGlobParamTyped<glm::vec3>::create();
    EXPECT_EQ(block->connectors(), std::vector<Connector>{outputConnector(EnumConnectorType::Vec3, 0)});
    EXPECT_EQ(block->name(), "");
    EXPECT_EQ(block->defaultValue(), glm::vec3(0.0f));
    EXPECT_NE(block->globParamId(), boost::uuids::uuid{});
    // glm takes the w part first here, so the default is the identity rotation and not a zero
    // quaternion.
    EXPECT_EQ(BlockGlobParamTyped<glm::quat>::create()->defaultValue(), glm::quat(1, 0, 0, 0));

    // The external flag adds no input to this block, unlike the generators' properties, yet it is
    // stored and has to come back after loading.
    block->valueProp().setExternal(true);
    EXPECT_EQ(block->connectors(), std::vector<Connector>{outputConnector(EnumConnectorType::Vec3, 0)});

    const auto second = BlockGlobParamTyped<glm::vec3>::create();
    const auto clone = block->clone();
    EXPECT_NE(second->globParamId(), block->globParamId());
    // The clone is held as a plain block, so it is cast to the untyped parameter base, which is
    // enough to read the id.
    EXPECT_NE(static_cast<BlockGlobParam&>(*clone).globParamId(), block->globParamId());

    block->setDefaultValue(glm::vec3(1, 2, 3));
    block->setName(std::string("wind"));
    const auto back = roundTrip(*block);
    auto& loaded = dynamic_cast<BlockGlobParamTyped<glm::vec3>&>(*back);
    EXPECT_EQ(loaded.globParamId(), block->globParamId());
    EXPECT_EQ(loaded.defaultValue(), glm::vec3(1, 2, 3));
    EXPECT_EQ(loaded.name(), "wind");
    EXPECT_TRUE(loaded.valueProp().isExternal());

    const Bytes newer = bytesOf([](Sl::Saver& s) { Sl::SaverGroup g("glob_glob_param", s, 1); });
    // The float variant is used for the refusal, with a group that has the revision and no fields.
    BlockGlobParamTyped<float> blank{Block::LoadTag{}};
    EXPECT_THROW(blank.loadBody(*revisionLoaderOver(newer)), Sl::OldLoaderVersionException);
}

// A change of name has two effects: the emitter learns that its global parameters changed, and the
// owner is told in a weaker form than for a change of value.
TEST(GlobParam, NameChangesMarkTheEmitterAndTouchLightly)
{
    EffectBuilder builder;
    Emitter& emitter = builder.addEmitter();
    auto& param = add(emitter, BlockGlobParamTyped<float>::create());
    // Cleared after the block is added, so the flag seen below can only come from the new name.
    emitter.clearGlobalParamsChanged();
    param.setName(std::string("size"));
    EXPECT_TRUE(emitter.globalParamsChangedFlag());

    auto loose = BlockGlobParamTyped<float>::create();
    TestOwner owner;
    loose->setOwner(&owner);
    loose->setName(std::string("a"));
    loose->setDefaultValue(2.0f);
    // The owner gets one call per setter, in order: false for the name and true for the value.
    EXPECT_EQ(owner.changes, (std::vector<bool>{false, true}));
}

// Merging takes the name from the first source and the value from the third. The second has
// neither set and changes nothing, and the third's untouched name does not replace the one already
// found.
TEST(GlobParam, ReflectionMergesNameAndValueAndMarksTheEmitter)
{
    EffectBuilder builder;
    Emitter& emitter = builder.addEmitter();
    auto& target = add(emitter, BlockGlobParamTyped<float>::create());
    emitter.clearGlobalParamsChanged();
    auto first = BlockGlobParamTyped<float>::create();
    auto second = BlockGlobParamTyped<float>::create();
    auto third = BlockGlobParamTyped<float>::create();
    first->nameProp().setDefault("first");
    third->setDefaultValue(7.0f);
    // Sets the target's own value, which has to win over the merged one when the parameter is
    // read.
    target.setDefaultValue(1.0f);
    const auto id = target.globParamId();
    target.syncReflection({&target, first.get(), second.get(), third.get()});
    // The merged 7 lands in the default beneath the target's override, so the property's default
    // reads 7 while the block still gives 1.
    EXPECT_EQ(target.valueProp().defaultValue(), 7.0f);
    EXPECT_EQ(target.defaultValue(), 1.0f); // the own override stays
    EXPECT_EQ(target.name(), "first");
    // The sources have ids of their own, and none of them may replace the target's, which
    // identifies the parameter.
    EXPECT_EQ(target.globParamId(), id);
    EXPECT_TRUE(emitter.globalParamsChangedFlag());
}

} // namespace GlobParamTests

} // namespace
