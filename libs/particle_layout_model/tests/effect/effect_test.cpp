// The effect, from its resources up: the effect with its emitters and block resources, copying and
// pasting emitters, then the reflection of an effect from its source.
//
// Sections and their suites:
//   1. The effect and its resources  SystemFixture
//   2. Copying and pasting emitters  EmitterCopies
//   3. Effect reflection             EffectReflectionFixture, EffectReflection

#include "particle_layout_model/blocks/glob/block_glob_param.h"
#include "particle_layout_model/blocks/glob/block_glob_time.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_block.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- The effect and its resources ----

namespace SystemTests {

using namespace Plm;
using namespace PlmTest;
using boost::uuids::uuid;

// Gives each test a fresh effect to fill. The helpers return references to objects that the effect
// owns once they are added, so a reference ends with its resource: after removeResource it must
// not be used again.
struct SystemFixture : testing::Test {
    // A new emitter in the effect whose id starts with the given byte.
    Emitter& addEmitter(uint8_t firstByte = 0x80)
    {
        // The constructor takes a name but no id, so emitters are made and thrown away until one
        // has the wanted first byte. With evenly random ids that takes about 256 tries on average.
        auto emitter = std::make_unique<Emitter>("e");
        while (emitter->id().data[0] != firstByte) {
            emitter = std::make_unique<Emitter>("e");
        }
        // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
        // object where it is, so the reference stays good after the effect takes ownership.
        Emitter& added = *emitter;
        EXPECT_TRUE(effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter))));
        return added;
    }

    Block& addBlockResource(std::unique_ptr<Block> block)
    {
        Block& added = *block;
        EXPECT_TRUE(effect.addBlockResource(std::make_unique<SystemResourceBlock>(std::move(block))));
        return added;
    }

    std::vector<uuid> emitterOrder() const { return effect.emitters().ids(); }

    // Each flag is true when the change gave the effect a new value of that revision.
    struct Revisions {
        bool revision;
        bool deepRevision;
    };
    // Copies both revisions, runs the change and compares. The copies must be taken by value
    // before the call, since a reference into the effect would move along with the change and
    // never differ.
    Revisions observe(const std::function<void()>& change)
    {
        const uuid revision = effect.revision();
        const uuid deep = effect.deepRevision();
        change();
        return {effect.revision() != revision, effect.deepRevision() != deep};
    }

    System effect{"fx"};
};

TEST_F(SystemFixture, NewEffectDefaults)
{
    EXPECT_EQ(effect.name(), "fx");
    EXPECT_EQ(effect.fps(), 30.0f);
    EXPECT_EQ(effect.presimFps(), 10.0f);
    EXPECT_EQ(effect.presimTime(), 0.0f);
    EXPECT_EQ(effect.maxAgeSorting(), 10.0f);
    EXPECT_EQ(effect.seedType(), Ps::EnumSystemSeedType::Random);
    EXPECT_EQ(effect.fixedSeed(), 0u);
    EXPECT_FALSE(effect.isFixedFps());
    EXPECT_EQ(effect.sorting(), SystemSorting::None);
    EXPECT_EQ(effect.blending(), SystemBlending::Normal);
    EXPECT_EQ(effect.emitters().size(), 0u);
    EXPECT_EQ(effect.blockResources().size(), 0u);
    // Counts the effect's own properties, so adding or dropping one means changing this number
    // too.
    EXPECT_EQ(effect.props().size(), 10u);

    effect.setFpsOverride(60.0f);
    const System copy(effect);
    // A copy is an effect of its own with a new id, but it takes over the name and the overrides.
    EXPECT_NE(copy.id(), effect.id());
    EXPECT_EQ(copy.fps(), 60.0f);
    EXPECT_EQ(copy.name(), "fx");
}

TEST_F(SystemFixture, NewEmittersGoToTheEndWhateverTheirIds)
{
    // The first emitter gets the larger id on purpose: a list kept in id order would put 0x01
    // before 0xF0, and the order check below would fail.
    Emitter& late = addEmitter(0xF0);
    Emitter& early = addEmitter(0x01);
    EXPECT_EQ(emitterOrder(), (std::vector<uuid>{late.id(), early.id()}));
    EXPECT_EQ(&effect.emitters().get(1), &early);
    EXPECT_EQ(late.system(), &effect);
    // A null resource is refused with false rather than stored.
    EXPECT_FALSE(effect.addEmitterResource(nullptr));
}

TEST_F(SystemFixture, MovingEmitters)
{
    // The target counts positions in the list before the move, and the emitter lands in front of
    // the one that stood there. From 1 to 3 puts emitter 1 in front of emitter 3, giving 0, 2, 1,
    // 3. No target, or 4 in a list of four, means the end, and a start index of 9 moves nothing.
    struct Case {
        uint32_t from;
        boost::optional<uint32_t> target;
        std::vector<int> order;
        bool renewed;
    };
    const std::vector<Case> cases{
        {1, 3u, {0, 2, 1, 3}, true}, {1, 1u, {0, 1, 2, 3}, false}, {1, boost::none, {0, 2, 3, 1}, true},
        {3, 0u, {3, 0, 1, 2}, true}, {0, 4u, {1, 2, 3, 0}, true},  {9, 0u, {0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a new effect, so that the moves do not add up.
        System fresh("fx");
        std::vector<uuid> ids;
        for (int i = 0; i < 4; ++i) {
            auto emitter = std::make_unique<Emitter>("e");
            ids.push_back(emitter->id());
            fresh.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter)));
        }
        std::vector<uuid> before = fresh.emitters().ids();
        const uuid revision = fresh.revision();
        fresh.moveEmitter(c.from, c.target);
        // The case gives its order as indices into the list before the move, and here they are
        // turned into ids, which can be compared with the effect directly.
        std::vector<uuid> expected;
        for (int i : c.order) {
            expected.push_back(before[i]);
        }
        EXPECT_EQ(fresh.emitters().ids(), expected) << c.from;
        // The revision may change only when the order does. Moving emitter 1 to position 1 leaves
        // the list alone, so it must not look like an edit.
        EXPECT_EQ(fresh.revision() != revision, c.renewed) << c.from;
    }
}

TEST_F(SystemFixture, LookupsAcrossResources)
{
    Emitter& emitter = addEmitter();
    TestFunc& inside = add<TestFunc>(emitter);
    Block& effectBlock = addBlockResource(BlockGlobTime::create());

    EXPECT_EQ(effect.findEmitter(emitter.id()), &emitter);
    EXPECT_EQ(effect.findEmitter(effectBlock.id()), nullptr); // a block resource is no emitter
    EXPECT_EQ(effect.findBlock(effectBlock.id()), &effectBlock);
    EXPECT_EQ(effect.findBlock(inside.id()), &inside);
    EXPECT_EQ(effect.findBlock(randomUuid()), nullptr);
    EXPECT_EQ(effect.findEmitterBySystemId(emitter.systemId()), &emitter);
    EXPECT_EQ(effect.findBlockResourceBySystemId(effectBlock.systemId()), &effectBlock);
    // This lookup sees only blocks that are resources of the effect itself. A block inside an
    // emitter is found by findBlockBySystemId, which looks in both places.
    EXPECT_EQ(effect.findBlockResourceBySystemId(inside.systemId()), nullptr);
    EXPECT_EQ(effect.findBlockBySystemId(inside.systemId()), &inside);
    EXPECT_EQ(&effect.blockResources().get(0), &effectBlock);
    EXPECT_EQ(effectBlock.owner()->systemResource(), effect.findSystemResource(effectBlock.id()));
}

TEST_F(SystemFixture, ChangesInsideRenewOnlyTheDeepRevision)
{
    Emitter& emitter = addEmitter();
    Block& effectBlock = addBlockResource(BlockGlobTime::create());
    // The resources are fetched once, up front, because the renames below go through the resource
    // and not through the block or emitter it holds.
    auto* blockResource = effect.findSystemResource(effectBlock.id())->asBlockResource();
    auto* emitterResource = effect.findSystemResource(emitter.id())->asEmitterResource();

    // These changes happen inside a resource, so the effect's own revision must stay while the
    // deep one moves. Renaming to the same text counts as well: the deep revision is renewed
    // without comparing the names.
    const std::vector<std::pair<const char*, std::function<void()>>> inside{
        {"emitter property", [&] { emitter.setMaxNumParticles(5u); }},
        {"emitter block", [&] { add<TestFunc>(emitter).touch(true); }},
        {"effect-level block", [&] { effectBlock.touch(true); }},
        {"block resource renamed to the same text", [&] { blockResource->rename(blockResource->name()); }},
        {"emitter resource renamed", [&] { emitterResource->rename("renamed"); }},
    };
    for (const auto& [what, change] : inside) {
        const Revisions r = observe(change);
        EXPECT_FALSE(r.revision) << what;
        EXPECT_TRUE(r.deepRevision) << what;
    }
    // The emitter resource has no separate name: renaming it renames the emitter, and both then
    // report the same text.
    EXPECT_EQ(emitter.name(), "renamed");
    EXPECT_EQ(emitterResource->name(), "renamed");

    // A property of the effect itself renews both revisions, since the deep revision covers the
    // effect as well as its contents.
    const Revisions own = observe([&] { effect.setBlendingOverride(SystemBlending::Add); });
    EXPECT_TRUE(own.revision);
    EXPECT_TRUE(own.deepRevision);
}

TEST_F(SystemFixture, RemovingResources)
{
    Emitter& first = addEmitter();
    Emitter& second = addEmitter();
    Block& source = addBlockResource(BlockGlobTime::create());
    Block& reflection = addBlockResource(BlockGlobTime::create());
    TestFunc& inEmitter = add<TestFunc>(second);
    // A reflection source without a path names something in the same effect, by id. One reflecting
    // block is a resource and the other sits inside an emitter, so the removal has to reach both
    // kinds.
    reflection.setReflSource(ReflSource{boost::none, source.id()});
    inEmitter.setReflSource(ReflSource{boost::none, source.id()});

    const Revisions r = observe([&] { effect.removeResource(source.id()); });
    EXPECT_TRUE(r.revision);
    EXPECT_EQ(effect.blockResources().size(), 1u);
    EXPECT_FALSE(reflection.reflSource()); // nothing keeps reflecting the removed block
    EXPECT_FALSE(inEmitter.reflSource());

    effect.removeResource(first.id());
    EXPECT_EQ(emitterOrder(), std::vector<uuid>{second.id()});
    // Removing an id that the effect does not hold does nothing and leaves the revision as it was.
    const Revisions unknown = observe([&] { effect.removeResource(randomUuid()); });
    EXPECT_FALSE(unknown.revision);
}

TEST_F(SystemFixture, RemovingAnEmitterByItsOwnIdDetachesWhatAttachedIt)
{
    Emitter& host = addEmitter();
    Emitter& attached = addEmitter();
    auto block = BlockParamEmitter::create();
    BlockParamEmitter& attaching = *block;
    host.addBlock(std::move(block));
    attaching.setEmitterId(boost::optional<uuid>(attached.id()));

    // The id is read from the emitter that the call destroys.
    effect.removeResource(attached.id());
    EXPECT_EQ(emitterOrder(), std::vector<uuid>{host.id()});
    // The attaching block itself stays in the host. Only its emitter id is cleared, so it does not
    // name an emitter that no longer exists.
    EXPECT_FALSE(attaching.emitterId());
}

TEST_F(SystemFixture, ResourcesReportTheirHeldObject)
{
    Emitter& emitter = addEmitter();
    Block& block = addBlockResource(BlockGlobTime::create());
    SystemResource* emitterResource = effect.findSystemResource(emitter.id());
    SystemResource* blockResource = effect.findSystemResource(block.id());
    EXPECT_EQ(emitterResource->type(), SystemResource::EmitterType);
    EXPECT_EQ(blockResource->type(), SystemResource::BlockType);
    EXPECT_EQ(emitterResource->system(), &effect);
    EXPECT_EQ(blockResource->asEmitterResource(), nullptr);
    EXPECT_FALSE(blockResource->isReflection());
    EXPECT_FALSE(blockResource->isReflected());

    // A path alone, without an id, is enough to make the block a reflection. Separating the
    // resource ends that.
    block.setReflSource(ReflSource{boost::filesystem::path("b.cved"), boost::none});
    EXPECT_TRUE(blockResource->isReflection());
    blockResource->separate();
    EXPECT_FALSE(blockResource->isReflection());
    // A block resource starts without a name and keeps the one given by rename, unlike an emitter
    // resource, which shows the name of its emitter.
    EXPECT_EQ(blockResource->name(), "");
    blockResource->rename("spark");
    EXPECT_EQ(blockResource->name(), "spark");
}

TEST_F(SystemFixture, BlocksFindTheirEffectAndTheirCounterparts)
{
    Emitter& emitter = addEmitter();
    TestFunc& inEmitter = add<TestFunc>(emitter);
    Block& effectBlock = addBlockResource(BlockGlobTime::create());
    EXPECT_EQ(inEmitter.system(), &effect);
    EXPECT_EQ(effectBlock.system(), &effect);
    // A block that was never added to anything has no owner to ask, so it reports no effect.
    TestFunc loose;
    EXPECT_EQ(loose.system(), nullptr);

    // A reflection in another effect pairs with the counterpart of the same system id.
    inEmitter.gain().setOverride(5.0f);
    System other("other");
    auto owned = std::make_unique<Emitter>("e");
    Emitter& otherEmitter = *owned;
    other.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(owned)));
    // The clone is given the system id of the original, and that id is what later pairs the two
    // across effects. cloneForReflection returns a pointer to a base type, so ownership is
    // released and wrapped again as TestFunc, which lets the test reach gain().
    TestFunc& reflection =
        add(otherEmitter, std::unique_ptr<TestFunc>(static_cast<TestFunc*>(
                              inEmitter.cloneForReflection(boost::none, inEmitter.systemId()).release())));
    // The default is set to 0 first, so that the 5 seen afterwards can only have come from
    // updateReflection. The source's override arrives here as a default.
    reflection.gain().setDefault(0.0f);
    EXPECT_TRUE(reflection.updateReflection(&effect, nullptr, nullptr));
    EXPECT_EQ(reflection.gain().defaultValue(), 5.0f);
    // The block remembers the revision of the source it last took values from. While that still
    // matches, a further update has nothing to do and returns false.
    EXPECT_EQ(reflection.sysReflRev(), inEmitter.revision());
    EXPECT_FALSE(reflection.updateReflection(&effect, nullptr, nullptr)); // nothing moved since
}

} // namespace SystemTests

// ---- Copying and pasting emitters ----
// Copy and paste of emitters: every reference a pasted block holds names the pasted copies,
// however often copies of copies are pasted; every pasted emitter gets a name of its own; a copy
// that would leave a reference dangling is refused.

namespace EmitterCopyTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

Emitter& addEmitter(System& effect, std::unique_ptr<Emitter> emitter)
{
    Emitter& added = *emitter;
    EXPECT_TRUE(effect.addEmitterResource(std::make_unique<SystemResourceEmitter>(std::move(emitter))));
    return added;
}

// Adds to the parent a block that carries the child, and returns it so that the caller can feed
// its inputs. The inputs follow the child's global parameters, so a parameter meant to be fed
// should exist before the block is attached.
BlockParamEmitter& attach(Emitter& parent, const Emitter& child)
{
    auto& block = add(parent, BlockParamEmitter::create());
    block.setEmitterId(boost::make_optional(boost::make_optional(child.id())));
    block.setOnTerminate(false);
    return block;
}

// Fireworks in small, made of emitters as the editor makes new ones: rockets that carry a trail
// and a burst, the burst's global parameter fed by a parameter of each rocket.
struct Fireworks {
    // The emitters are added in the order Burst, Trail, Rockets, which makes the rockets index 2.
    // Tests that move emitters or compare their order rely on this.
    Fireworks()
        : burst(addEmitter(effect, createEmitter("Burst", RendererType::Cpu)))
        , trail(addEmitter(effect, createEmitter("Trail", RendererType::Cpu)))
        , rockets(addEmitter(effect, createEmitter("Rockets", RendererType::Cpu)))
        , colour(add(rockets, BlockParamUserTyped<glm::vec3>::create()))
    {
        // Burst and trail are not standalone, so at run time they exist only on the particles of a
        // rocket. The runtime check counts standalone emitters as roots and expects one set of
        // fireworks to have a single root.
        burst.setStandalone(false);
        // The parameter has to be there before the burst is attached further down, because it is
        // what gives the attaching block its one input.
        add(burst, BlockGlobParamTyped<glm::vec3>::create()).setName(std::string("tint"));
        trail.setStandalone(false);
        colour.setInitExternal(false);
        colour.setInit(glm::vec3(1.0f, 0.5f, 0.25f));
        attach(rockets, trail);
        // The block is kept so that tests can look at the input fed here. The trail has no global
        // parameter, so its block needs no link.
        bursting = &attach(rockets, burst);
        feed(*bursting);
    }

    // The rockets' colour feeds the first input of the block.
    void feed(const BlockParamEmitter& block)
    {
        // GoogleTest's fatal assertions work only in functions that return void, so they could not
        // stand in the constructor. A failure here leaves feed alone, and the constructor carries
        // on.
        ASSERT_GE(block.numConnectors(), 1u);
        rockets.connectBlocks(colour, BlockParamUser::OutputKey, block, block.connectorAt(0).index);
        // Looks the link up by the end it feeds, to make sure that connectBlocks really made it.
        // Without this, a refused connection would show up only much later, as an input that stays
        // unfed.
        ASSERT_TRUE(rockets.findLinkIndex(ConnectorRef(block.id(), block.connectorAt(0))));
    }

    // Copies every emitter and pastes them into the effect.
    void copyAllAndPaste()
    {
        // The copy is pasted back into the effect it came from. That is the hard case: the
        // originals are still there, so names collide and a reference that was not renewed would
        // still resolve, only to the wrong emitter.
        const Bytes copied =
            revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.saveEmitters(saver, effect.emitters().ids()); });
        effect.pasteEmitters(*revisionLoaderOver(copied));
    }

    // Declared before the references: members are initialised in the order of their declaration,
    // and the references point to emitters that this effect owns.
    System effect{"fx"};
    Emitter& burst;
    Emitter& trail;
    Emitter& rockets;
    BlockParamUserTyped<glm::vec3>& colour;
    BlockParamEmitter* bursting = nullptr;
};

std::multiset<std::string> namesOf(const System& effect)
{
    // A multiset keeps duplicates, so two emitters with the same name show up in a comparison
    // instead of melting into one.
    std::multiset<std::string> names;
    for (const Emitter& emitter : effect.emitters()) {
        names.insert(emitter.name());
    }
    return names;
}

// Runs the effect as the preview's CPU runtime does, for a second: every standalone emitter's
// particles, and on them the particles of each of the emitters they carry.
void expectEveryEmitterPlaysOnTheCpuRuntime(System& effect, uint32_t carriedEmitters = 2)
{
    // Emitters that failed to compile are reported by name first, since the assertion after the
    // loop leaves the function as soon as the export is not possible.
    const auto writer = PSBin::SystemExportWriter::create(effect);
    for (const auto& failed : writer->failedEmitterCompilers()) {
        ADD_FAILURE() << "not compiled: " << failed->emitter().name() << ", " << failed->unconnectedInputs().size()
                      << " inputs without a link";
    }
    ASSERT_TRUE(writer->canExport()) << testing::PrintToString(writer->errorMessages());
    ASSERT_EQ(writer->numEmitters(), effect.emitters().size());
    // The bytes are read back in the same process, so they are written in the byte order of the
    // host.
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    // Ten steps of 0.1 make up the one second.
    for (int i = 0; i < 10; ++i) {
        running.step(0.1f);
    }
    uint32_t standalone = 0;
    for (const Emitter& emitter : effect.emitters()) {
        // The flag counts as 0 or 1, so the sum is the number of standalone emitters. Carried ones
        // have no root of their own in the running system.
        standalone += emitter.isStandalone();
    }
    ASSERT_EQ(running.inst().rootCount(), standalone);
    // Each standalone emitter is expected to carry as many emitters as the caller says. An effect
    // with a standalone emitter that carries fewer would fail here, so the count has to fit all of
    // them.
    for (uint32_t r = 0; r < standalone; ++r) {
        SCOPED_TRACE(r);
        const Ps::EmitterInst& root = running.root(r);
        ASSERT_GT(root.aliveCount(), 0u);
        // Adds up the carried particles over all living particles of the root. A young particle
        // may have nothing alive on it yet, so only the total for each carried emitter has to be
        // above zero, while the child instance itself must exist on every living particle.
        std::vector<uint32_t> carried(carriedEmitters, 0);
        for (uint32_t slot : PsTest::aliveSlots(root)) {
            for (uint32_t i = 0; i < carriedEmitters; ++i) {
                const Ps::EmitterInst* child = root.child(slot, i);
                ASSERT_NE(child, nullptr);
                carried[i] += child->aliveCount();
            }
        }
        for (uint32_t i = 0; i < carriedEmitters; ++i) {
            EXPECT_GT(carried[i], 0u) << "carried emitter " << i;
        }
    }
}

TEST(EmitterCopies, CopiesOfCopiesPastedThreeTimesOverAttachAndFeedTheirOwnCopies)
{
    Fireworks fireworks;
    System& effect = fireworks.effect;
    ASSERT_EQ(effect.danglingReferences(), std::vector<std::string>{});
    // Each round copies everything there is, including earlier copies, so the effect grows from 3
    // emitters to 6, 12 and 24.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::vector<uuid> before = effect.emitters().ids();
        fireworks.copyAllAndPaste();
        ASSERT_EQ(effect.emitters().size(), 2 * before.size());
        EXPECT_EQ(effect.danglingReferences(), std::vector<std::string>{});
        // Each pasted rocket carries the trail and burst pasted with it, and feeds its burst.
        for (const Emitter& emitter : effect.emitters()) {
            // Passes over the emitters that were there before the paste and those that attach
            // nothing, which leaves the rockets pasted in this round.
            if (std::count(before.begin(), before.end(), emitter.id()) != 0
                || emitter.paramEmitterBlocks().size() == 0) {
                continue;
            }
            ASSERT_EQ(emitter.paramEmitterBlocks().size(), 2u);
            for (const BlockParamEmitter& block : emitter.paramEmitterBlocks()) {
                const Emitter* attached = block.attachedEmitter();
                ASSERT_NE(attached, nullptr);
                // The attached emitter must not be one of the older ones. A pasted rocket that
                // still carried the original burst would have no dangling reference, so the check
                // above would miss it.
                EXPECT_EQ(std::count(before.begin(), before.end(), attached->id()), 0) << attached->name();
                // A block has one input for each global parameter of the emitter it attaches: one
                // for the burst and none for the trail.
                EXPECT_EQ(block.numConnectors(), attached->globParamBlocks().size());
                for (const Connector& input : block.connectors()) {
                    EXPECT_TRUE(emitter.findLinkIndex(ConnectorRef(block.id(), input))) << "the input is fed";
                }
            }
        }
        // Names of their own: each base name, then with " (1)" up to the number of copies.
        std::multiset<std::string> expected;
        for (const std::string base : {"Burst", "Trail", "Rockets"}) {
            expected.insert(base);
            // After round r there are 2 << r emitters of each base name: 2, then 4, then 8. One
            // has the bare name and the others are numbered from 1, so the last round ends at "
            // (7)".
            for (int k = 1; k < (2 << round); ++k) {
                expected.insert(base + " (" + std::to_string(k) + ")");
            }
        }
        EXPECT_EQ(namesOf(effect), expected);
        expectEveryEmitterPlaysOnTheCpuRuntime(effect);
    }

    // Stored and read again, it is as whole.
    const Bytes stored = revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.save(saver); });
    // Loading takes two steps: createFromLoader reads the effect, and afterLoad has to run before
    // its references are used. Unlike a paste, loading keeps the ids, which is why they can be
    // compared below.
    std::unique_ptr<System> reopened = System::createFromLoader(*revisionLoaderOver(stored));
    reopened->afterLoad();
    EXPECT_EQ(reopened->emitters().ids(), effect.emitters().ids());
    EXPECT_EQ(namesOf(*reopened), namesOf(effect));
    EXPECT_EQ(reopened->danglingReferences(), std::vector<std::string>{});
    expectEveryEmitterPlaysOnTheCpuRuntime(*reopened);
}

// The counterparts of global parameters are new parameters: the links of the inputs that feed
// them follow them into reflections and into copies of emitters that attach reflections.
TEST(EmitterCopies, InputsFeedingAReflectedEmittersParametersStayFed)
{
    {
        SCOPED_TRACE("a reflection of the effect");
        Fireworks fireworks;
        std::unique_ptr<System> reflection = System::createReflection(fireworks.effect, "fireworks.cved");
        // createReflection alone makes an effect without emitters, and the first sync brings them
        // in. The source is handed over directly, so the resource map can stay empty.
        reflection->syncReflections(&fireworks.effect, ResourceMap());
        ASSERT_EQ(reflection->emitters().size(), 3u);
        EXPECT_EQ(reflection->danglingReferences(), std::vector<std::string>{});
        expectEveryEmitterPlaysOnTheCpuRuntime(*reflection);
    }
    {
        SCOPED_TRACE("rockets that carry a reflection of the burst, copied");
        Fireworks fireworks;
        System& effect = fireworks.effect;
        Emitter* echo = effect.addEmitterReflection(fireworks.burst);
        ASSERT_NE(echo, nullptr);
        // The echo receives the burst's parameter only in this sync. It has to come before the
        // attach below, or the new block would have no input to feed. There is no source for the
        // effect as a whole, only a reflection inside it, hence the null.
        effect.syncReflections(nullptr, ResourceMap());
        ASSERT_EQ(echo->globParamBlocks().size(), 1u);
        fireworks.feed(attach(fireworks.rockets, *echo));
        ASSERT_EQ(effect.danglingReferences(), std::vector<std::string>{});
        // The rockets now carry three emitters: trail, burst and echo.
        expectEveryEmitterPlaysOnTheCpuRuntime(effect, 3);

        fireworks.copyAllAndPaste();
        // Four emitters, the echo included, are pasted once more beside themselves.
        ASSERT_EQ(effect.emitters().size(), 8u);
        EXPECT_EQ(effect.danglingReferences(), std::vector<std::string>{});
        expectEveryEmitterPlaysOnTheCpuRuntime(effect, 3);
    }
}

// A name taken in the effect, or by an emitter pasted before it, gets the first free " (n)".
TEST(EmitterCopies, EveryPastedEmitterGetsANameOfItsOwn)
{
    // The expected names are those of the pasted emitters only. The present ones are not compared.
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::vector<std::string> pasted;
        std::vector<std::string> expected;
    };
    // A number in brackets at the end is taken off before counting: pasting "a (1)" beside "a" and
    // "a (1)" starts again from "a" and finds " (2)" free. With 1 and 3 in use the gap at 2 is
    // filled. "a (x)" has no number to take off, so it becomes "a (x) (1)".
    const Case cases[] = {
        {"a free name stays", {"a"}, {"b"}, {"b"}},
        {"a taken name counts on", {"a"}, {"a"}, {"a (1)"}},
        {"numbers in use are passed over", {"a", "a (1)", "a (3)"}, {"a"}, {"a (2)"}},
        {"a copy of a numbered copy counts from its base", {"a", "a (1)"}, {"a (1)"}, {"a (2)"}},
        {"pasted emitters of one name part", {}, {"a", "a"}, {"a", "a (1)"}},
        {"brackets without a number are part of the name", {"a (x)"}, {"a (x)"}, {"a (x) (1)"}},
        {"an empty name", {""}, {""}, {" (1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        System source("source");
        for (const std::string& name : c.pasted) {
            addEmitter(source, std::make_unique<Emitter>(name));
        }
        System target("target");
        for (const std::string& name : c.present) {
            addEmitter(target, std::make_unique<Emitter>(name));
        }
        const Bytes copied =
            revisionBytesOf([&](Sl::RevisionSaver& saver) { source.saveEmitters(saver, source.emitters().ids()); });
        target.pasteEmitters(*revisionLoaderOver(copied));
        ASSERT_EQ(target.emitters().size(), c.present.size() + c.pasted.size());
        std::vector<std::string> names;
        // Pasted emitters join behind those already there, so the first of them is at the index
        // equal to the old count.
        for (uint32_t i = static_cast<uint32_t>(c.present.size()); i < target.emitters().size(); ++i) {
            names.push_back(target.emitters().get(i).name());
        }
        // The pasted emitters join in the order they were copied.
        EXPECT_EQ(names, c.expected);
    }
}

// The names of the effect's emitters, in its order, from the index on.
std::vector<std::string> emitterNames(const System& effect, uint32_t from = 0)
{
    std::vector<std::string> names;
    for (uint32_t i = from; i < effect.emitters().size(); ++i) {
        names.push_back(effect.emitters().get(i).name());
    }
    return names;
}

// The names of the effect's block resources, in its order.
std::vector<std::string> blockResourceNames(const System& effect)
{
    std::vector<std::string> names;
    // The name belongs to the resource and not to the block it holds, so each id is looked up as a
    // resource first.
    for (const uuid& id : effect.blockResources().ids()) {
        names.push_back(effect.findSystemResource(id)->name());
    }
    return names;
}

// A paste keeps the order of what was copied: the copied emitters in the effect's order, whatever
// the order of the ids asked for, and the block resources in theirs, each paste of a series
// again; however their fresh (random) ids fall, so that a paste in id order would show in a few
// rounds. Every pasted emitter's name is one no other emitter of the effect holds.
TEST(EmitterCopies, APasteKeepsTheOrderOfWhatWasCopiedAndNamesEachEmitterFreely)
{
    Fireworks fireworks;
    System& source = fireworks.effect;
    // The rockets first: the copy's stream writes the emitters they attach before them.
    source.moveEmitter(2, 0u);
    for (const char* name : {"r1", "r2", "r3", "r4"}) {
        auto resource = std::make_unique<SystemResourceBlock>(BlockGlobTime::create());
        // The names make the block resources recognisable after a paste, when their ids are new.
        resource->rename(name);
        ASSERT_TRUE(source.addBlockResource(std::move(resource)));
    }
    addEmitter(source, createEmitter("Smoke", RendererType::Cpu));
    addEmitter(source, createEmitter("Sparks", RendererType::Cpu));
    ASSERT_EQ(emitterNames(source), (std::vector<std::string>{"Rockets", "Burst", "Trail", "Smoke", "Sparks"}));
    const auto id = [&source](const char* name) {
        for (const Emitter& emitter : source.emitters()) {
            if (emitter.name() == name) {
                return emitter.id();
            }
        }
        // A failed lookup is reported, but a value still has to be returned, so the nil id stands
        // in and the selection simply lacks that emitter.
        ADD_FAILURE() << name;
        return uuid{};
    };
    // The ids are mostly asked for in an order that differs from the effect's, while the expected
    // names stand in the effect's order. Sparks, Rockets, Trail, Burst must therefore come out as
    // Rockets, Burst, Trail, Sparks.
    const struct {
        const char* what;
        std::vector<uuid> ids;
        std::vector<std::string> pasted;
    } selections[] = {
        {"every emitter", source.emitters().ids(), {"Rockets", "Burst", "Trail", "Smoke", "Sparks"}},
        {"rockets with what they attach, asked last first",
         {id("Trail"), id("Burst"), id("Rockets")},
         {"Rockets", "Burst", "Trail"}},
        {"three apart, asked out of order", {id("Sparks"), id("Rockets"), id("Trail"), id("Burst")},
         {"Rockets", "Burst", "Trail", "Sparks"}},
        {"emitters that attach nothing", {id("Sparks"), id("Smoke")}, {"Smoke", "Sparks"}},
    };
    // Four blocks with random ids fall into the right order by chance once in 24 pastes, so a
    // paste sorted by id has next to no chance of passing six in a row.
    constexpr int Pastes = 6;
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.what);
        const Bytes copied = revisionBytesOf([&](Sl::RevisionSaver& saver) { source.saveEmitters(saver, selection.ids); });
        System target("target");
        // The target already holds a "Trail", so this one name is taken from the first paste on,
        // while the others are still free then.
        addEmitter(target, createEmitter("Trail", RendererType::Cpu));
        std::vector<std::string> blocks;
        for (int paste = 1; paste <= Pastes; ++paste) {
            SCOPED_TRACE(paste);
            const uint32_t before = target.emitters().size();
            target.pasteEmitters(*revisionLoaderOver(copied));
            std::vector<std::string> expected;
            for (const std::string& name : selection.pasted) {
                // In paste n the trail becomes "Trail (n)", since the bare name was never free.
                // The others keep their name in the first paste and are one behind after that: the
                // third paste gives "Trail (3)" but "Rockets (2)".
                const bool taken = paste > 1 || name == "Trail";
                expected.push_back(taken ? name + " (" + std::to_string(name == "Trail" ? paste : paste - 1) + ")"
                                         : name);
            }
            EXPECT_EQ(emitterNames(target, before), expected);
            // Block resources come along with every copy, even when the chosen emitters attach
            // nothing, and their names are not made unique: each paste adds r1 to r4 once more.
            blocks.insert(blocks.end(), {"r1", "r2", "r3", "r4"});
            EXPECT_EQ(blockResourceNames(target), blocks);
            std::set<std::string> unique;
            for (const Emitter& emitter : target.emitters()) {
                // Inserting into a set reports false in second when the name is already there.
                EXPECT_TRUE(unique.insert(emitter.name()).second) << "two emitters named " << emitter.name();
            }
            EXPECT_EQ(target.danglingReferences(), std::vector<std::string>{});
        }
    }
}

// What an effect's items name that it does not hold, a line each.
TEST(EmitterCopies, DanglingReferencesAreListedWithTheirEmitter)
{
    // Each case damages an otherwise whole effect in one way and gives the single line expected
    // for it. The calls work directly on blocks and emitters, past the upkeep that the effect does
    // when it removes a resource itself.
    struct Case {
        const char* what;
        std::function<void(System&, Emitter&, Emitter&)> breakIt;
        std::string expected;
    };
    const Case cases[] = {
        {"an attached emitter removed behind the block's back",
         [](System&, Emitter& parent, Emitter&) {
             // The block is attached to a valid emitter first and then pointed at a random id,
             // which no emitter of the effect has.
             attach(parent, parent).setEmitterId(boost::make_optional(boost::make_optional(randomUuid())));
         },
         "\"parent\": a parameter-emitter block attaches an emitter that the effect does not hold."},
        {"an input of a parameter the attached emitter lacks",
         [](System&, Emitter& parent, Emitter& child) {
             // The child has no global parameters at all, so an input with key 7 matches nothing
             // on its side.
             attach(parent, child).setConnectors({inputConnector(EnumConnectorType::Vec3, 7)});
         },
         "\"parent\": a parameter-emitter block has an input for a parameter that \"child\" does not have."},
        {"a link from a block the emitter does not hold",
         [](System&, Emitter& parent, Emitter&) {
             TestFunc& f = add<TestFunc>(parent);
             // Only the source end of this link is wrong. The end at f is valid, which keeps the
             // report to one line.
             parent.addLink(Link{{randomUuid(), outputConnector(EnumConnectorType::Float, TestFunc::OutputKey)},
                                 f.connectorRefByKey(0)});
         },
         "\"parent\": a link ends at a block that the emitter does not hold."},
        {"a link into an input its block does not have",
         [](System&, Emitter& parent, Emitter&) {
             // Both blocks exist in the emitter and only the key 99 is unknown, which sets this
             // case apart from the one before, where the block itself is missing.
             TestFunc& f = add<TestFunc>(parent);
             TestFunc& g = add<TestFunc>(parent);
             parent.addLink(Link{f.connectorRefByKey(TestFunc::OutputKey),
                                 {g.id(), inputConnector(EnumConnectorType::Float, 99)}});
         },
         "\"parent\": a link ends at an input that its block does not have."},
        {"an emitter reflecting one that is gone",
         [](System&, Emitter& parent, Emitter&) { parent.setReflectionSource(ReflSource{boost::none, randomUuid()}); },
         "\"parent\": it reflects an emitter that the effect does not hold."},
        {"a block reflecting one that is gone",
         [](System&, Emitter& parent, Emitter&) {
             add<TestFunc>(parent).setReflSource(ReflSource{boost::none, randomUuid()});
         },
         "\"parent\": a block reflects a block that the effect does not hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        System effect("fx");
        Emitter& child = addEmitter(effect, std::make_unique<Emitter>("child"));
        Emitter& parent = addEmitter(effect, std::make_unique<Emitter>("parent"));
        // The effect has to be free of dangling references first, so that the line found
        // afterwards is the work of breakIt.
        ASSERT_EQ(effect.danglingReferences(), std::vector<std::string>{});
        c.breakIt(effect, parent, child);
        EXPECT_EQ(effect.danglingReferences(), std::vector<std::string>{c.expected});
        // Limited to the child, the list is empty: the problem is counted against the emitter that
        // holds the reference, not the one it points to.
        EXPECT_EQ(effect.danglingReferences({child.id()}), std::vector<std::string>{});
    }
}

// An emitter whose parameter-emitter block feeds an input that the emitter it attaches no longer
// gives cannot be copied whole: the copy is refused and the effect stays as it was.
TEST(EmitterCopies, ACopyThatWouldLeaveALinkDanglingIsRefusedAndChangesNothing)
{
    Fireworks fireworks;
    System& effect = fireworks.effect;
    // The burst's parameter gone behind the block's back, its input and link left behind.
    const Connector stale = fireworks.bursting->connectorAt(0);
    // Removing the block through the emitter does not refresh the block that attaches it, which
    // the next assertion confirms: the input stays although its parameter is gone.
    fireworks.burst.removeBlock(fireworks.burst.globParamBlocks().at(0));
    ASSERT_EQ(fireworks.bursting->connectors(), std::vector<Connector>{stale});
    const uuid revision = effect.revision();
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too. If nothing
    // is thrown, the ADD_FAILURE after the call reports it.
    try {
        static_cast<void>(revisionBytesOf(
            [&](Sl::RevisionSaver& saver) { effect.saveEmitters(saver, effect.emitters().ids()); }));
        ADD_FAILURE() << "the copy is refused";
    } catch (const System::DanglingReference& e) {
        EXPECT_EQ(std::string(e.what()), "\"Rockets\": a link ends at an input that its block does not have.");
    }
    // A refused copy must not tidy up the effect on the way: the revision stays, and so does the
    // stale input, which an update of the block would have dropped.
    EXPECT_EQ(effect.revision(), revision);
    EXPECT_EQ(fireworks.bursting->connectors(), std::vector<Connector>{stale});
}

// A copy whose emitters repeat a system id (damaged, or made by hand) pastes each emitter with
// its own blocks.
TEST(EmitterCopies, EmittersOfACopyThatShareASystemIdArePastedEachWithItsBlocks)
{
    System source("source");
    Emitter& a = addEmitter(source, std::make_unique<Emitter>("a"));
    add(a, BlockGlobTime::create());
    Emitter& b = addEmitter(source, std::make_unique<Emitter>("b"));
    add(b, BlockGlobTime::create());
    add(b, BlockGlobTime::create());
    // Both emitters now answer to the same system id. They hold one and two blocks, so if the
    // paste told them apart by system id alone, the counts per name below would come out wrong.
    b.systemIdRef() = a.systemId();
    const Bytes copied = revisionBytesOf([&](Sl::RevisionSaver& saver) { source.writeEmitterCopy(saver); });
    System target("target");
    target.pasteEmitters(*revisionLoaderOver(copied));
    // Counted by name, the one thing that still tells the two pasted emitters apart, as their ids
    // are new.
    std::map<std::string, uint32_t> blocks;
    for (const Emitter& emitter : target.emitters()) {
        blocks[emitter.name()] = emitter.allBlocks().size();
    }
    EXPECT_EQ(blocks, (std::map<std::string, uint32_t>{{"a", 1}, {"b", 2}}));
}

} // namespace EmitterCopyTests

// ---- Effect reflection ----

namespace SystemReflectionTests {

using namespace Plm;
using namespace PlmTest;
using namespace SlTest;
using boost::uuids::uuid;

// The syncs in this section get their source as an argument or find it inside the effect, so there
// is nothing to look up by path.
const ResourceMap NoResources;

Emitter& addNamedEmitter(System& effect, const std::string& name)
{
    auto holder = std::make_unique<SystemResourceEmitter>(std::make_unique<Emitter>(name));
    // The reference is taken from the holder before the holder is moved into the effect, which
    // then owns both.
    Emitter& added = holder->emitter();
    effect.addEmitterResource(std::move(holder));
    return added;
}

Block& addBlockResource(System& effect)
{
    auto holder = std::make_unique<SystemResourceBlock>(std::make_unique<TestFunc>());
    Block& added = holder->block();
    effect.addBlockResource(std::move(holder));
    return added;
}

// Collects the system ids in the effect's order. Source and mirror share these, so equal lists
// mean the same emitters in the same order.
std::vector<uuid> systemIdsOf(const System& effect)
{
    std::vector<uuid> ids;
    for (const Emitter& emitter : effect.emitters()) {
        ids.push_back(emitter.systemId());
    }
    return ids;
}

// The source has two emitters, one block in the first of them, one block resource and an fps
// override. The reflection is created but not synced, so each test decides when the resources
// arrive.
struct EffectReflectionFixture : testing::Test {
    EffectReflectionFixture()
    {
        Emitter& a = addNamedEmitter(source, "a");
        add<TestFunc>(a);
        addNamedEmitter(source, "b");
        addBlockResource(source);
        // Set before the reflection is created, so that the new reflection already shows 60
        // without a sync.
        source.setFpsOverride(60.0f);
        reflection = System::createReflection(source, "source.cved");
    }

    void sync() { reflection->syncReflections(&source, NoResources); }

    System source{"source"};
    std::unique_ptr<System> reflection;
};

TEST_F(EffectReflectionFixture, ANewReflectionMirrorsEveryResourceAfterItsFirstSync)
{
    EXPECT_EQ(reflection->fps(), 60.0f);
    // The 60 has arrived as a default. With an override of its own, the reflection would stop
    // following the source.
    EXPECT_FALSE(reflection->props()[1]->hasOverride());
    EXPECT_EQ(reflection->reflectionSourcePath(), boost::filesystem::path("source.cved"));
    EXPECT_EQ(reflection->emitters().size(), 0u);

    sync();
    EXPECT_EQ(reflection->syncedRevision(), source.revision());
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source));
    ASSERT_EQ(reflection->blockResources().size(), 1u);
    EXPECT_EQ(reflection->blockResources().get(0).systemId(), source.blockResources().get(0).systemId());
    // Two emitters and one block resource. The blocks inside the emitters are not counted here.
    EXPECT_EQ(reflection->reflectedResources().size(), 3u);
    for (const Emitter& emitter : reflection->emitters()) {
        EXPECT_TRUE(reflection->isReflectedResource(emitter.id()));
        EXPECT_EQ(emitter.allBlocks().size(), source.findEmitterBySystemId(emitter.systemId())->allBlocks().size());
    }
}

TEST_F(EffectReflectionFixture, OverridesStayWhileDefaultsFollow)
{
    sync();
    // The override of 25 hides the default, which the second sync moves to 50 all the same. Taking
    // the override away then shows 50 without another sync.
    reflection->setFpsOverride(25.0f);
    source.setFpsOverride(50.0f);
    sync();
    EXPECT_EQ(reflection->fps(), 25.0f);
    reflection->setFpsOverride(boost::none);
    EXPECT_EQ(reflection->fps(), 50.0f);
}

TEST_F(EffectReflectionFixture, SyncsDropWhatLeftTheSourceButNotTheOwnEmitters)
{
    sync();
    Emitter& own = addNamedEmitter(*reflection, "own");
    // Removes "a" from the source. After the sync the reflection has the mirror of "b" and its own
    // emitter, while its reflected resources are the mirror of "b" and the block resource.
    source.removeResource(source.emitters().at(0));
    sync();
    EXPECT_EQ(reflection->emitters().size(), 2u);
    EXPECT_TRUE(reflection->findEmitter(own.id()));
    EXPECT_EQ(reflection->reflectedResources().size(), 2u);
    EXPECT_TRUE(reflection->findEmitterBySystemId(source.emitters().get(0).systemId()));
}

TEST_F(EffectReflectionFixture, AnUnchangedSourceChangesNothing)
{
    sync();
    // Makes the order differ from the source's, so that a sync which took the order again would be
    // noticed. The revisions are read after this move, since the move itself renews them.
    reflection->moveEmitter(1, 0);
    const std::vector<uuid> order = reflection->emitters().ids();
    const boost::optional<uuid> synced = reflection->syncedRevision();
    const uuid revision = reflection->revision();
    const uuid deep = reflection->deepRevision();
    sync();
    EXPECT_EQ(reflection->emitters().ids(), order); // the order is only taken with a new revision
    EXPECT_EQ(reflection->syncedRevision(), synced);
    EXPECT_EQ(reflection->revision(), revision);
    EXPECT_EQ(reflection->deepRevision(), deep);
    EXPECT_EQ(reflection->reflectedResources().size(), 3u);

    // Any new revision of the source ends the shortcut, even a change that has nothing to do with
    // the order. The sync then runs in full and undoes the local move.
    source.setFpsOverride(12.0f);
    sync();
    EXPECT_EQ(systemIdsOf(*reflection), systemIdsOf(source)); // the source's order again
}

TEST_F(EffectReflectionFixture, ReflectionsInsideTheSourceNameTheCounterparts)
{
    Emitter& a = source.emitters().get(0);
    Emitter& b = source.emitters().get(1);
    b.setReflectionSource(ReflSource{boost::none, a.id()});
    add<TestFunc>(b); // an own block besides the one it reflects from a
    Block& x = source.blockResources().get(0);
    Block& y = addBlockResource(source);
    y.setReflSource(ReflSource{boost::none, x.id()});
    // The source is synced within itself first, so that b already holds its copy of a's block when
    // the reflection mirrors it. Only then does b have two blocks to be matched.
    source.syncReflections(nullptr, NoResources);
    sync();

    const Emitter& ma = *reflection->findEmitterBySystemId(a.systemId());
    const Emitter& mb = *reflection->findEmitterBySystemId(b.systemId());
    ASSERT_TRUE(mb.reflectionSource());
    // The mirror of b names the mirror of a, not a itself, whose id means nothing inside the
    // reflection.
    EXPECT_EQ(mb.reflectionSource()->id, ma.id());
    // Synced from its counterpart and its mirrored source: b's own block once, a's block once,
    // matching a's mirror by emitter id and b's by system id.
    ASSERT_EQ(mb.allBlocks().size(), 2u);
    const Block& fromA = a.allBlocks().get(0);
    // Follows the same block along two ways. Within one effect, a block and its reflection in
    // another emitter share the emitter id; between source and mirror, the counterparts share the
    // system id. Both ways have to end at the same block.
    const Block* mirrorOfFromA = mb.findBlockByEmitterId(ma.allBlocks().get(0).emitterId());
    ASSERT_TRUE(mirrorOfFromA);
    EXPECT_EQ(mirrorOfFromA->systemId(), b.findBlockByEmitterId(fromA.emitterId())->systemId());
    // From the mirror's side both blocks are reflected, even the one that is b's own in the
    // source.
    EXPECT_EQ(mb.reflBlocks().size(), 2u);
    // Block resources are matched by system id (their emitter ids are fresh in a mirror).
    const Block& mx = *reflection->findBlockResourceBySystemId(x.systemId());
    const Block& my = *reflection->findBlockResourceBySystemId(y.systemId());
    ASSERT_TRUE(my.reflSource());
    EXPECT_EQ(my.reflSource()->id, mx.id());

    // A sync with nothing new sets nothing again.
    const uuid deep = reflection->deepRevision();
    sync();
    EXPECT_EQ(reflection->deepRevision(), deep);
}

TEST_F(EffectReflectionFixture, SeparatingEndsEveryMatch)
{
    sync();
    reflection->separate(NoResources);
    EXPECT_FALSE(reflection->reflectionSourcePath());
    EXPECT_TRUE(reflection->reflectedResources().empty());
    // Matching goes by system id, so separating has to give new ones to block resources, emitters
    // and the blocks inside them. One left unchanged would still be found in the source.
    for (const Block& block : reflection->blockResources()) {
        EXPECT_FALSE(source.findBlockResourceBySystemId(block.systemId()));
    }
    for (const Emitter& emitter : reflection->emitters()) {
        EXPECT_FALSE(source.findEmitterBySystemId(emitter.systemId()));
        for (const Block& block : emitter.allBlocks()) {
            EXPECT_FALSE(source.findBlockBySystemId(block.systemId()));
        }
    }
}

TEST(EffectReflection, RemovingAnEmitterSeparatesTheOwnEmittersThatReflectIt)
{
    System effect("fx");
    Emitter& a = addNamedEmitter(effect, "a");
    TestFunc& f = add<TestFunc>(a);
    TestFunc& g = add<TestFunc>(a);
    // A link between the two blocks, so that the test covers links as well as blocks when the
    // reflection is separated.
    a.connectBlocks(f, TestFunc::OutputKey, g, 0);
    Emitter* b = effect.addEmitterReflection(a);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->reflectionSource());
    EXPECT_EQ(b->reflectionSource()->id, a.id());
    EXPECT_EQ(effect.emitters().at(1), b->id());
    effect.syncReflections(nullptr, NoResources);
    ASSERT_EQ(b->reflBlocks().size(), 2u);
    ASSERT_EQ(b->reflLinks().size(), 1u);

    // Separating keeps the content: b loses its source and its list of reflected blocks, but the
    // two blocks and the link stay and are now its own.
    effect.removeResource(a.id());
    EXPECT_FALSE(b->reflectionSource());
    EXPECT_TRUE(b->reflBlocks().empty());
    EXPECT_EQ(b->links().size(), 1u);
    EXPECT_EQ(b->allBlocks().size(), 2u);
}

TEST(EffectReflection, CopiedEmittersArePastedWithNewIdentities)
{
    System effect("fx");
    Emitter& a = addNamedEmitter(effect, "a");
    Emitter& b = addNamedEmitter(effect, "b");
    Emitter& c = addNamedEmitter(effect, "c");
    // Stored kinds: the copy form goes through the block registry.
    add(a, BlockGlobTime::create());
    add(c, BlockGlobTime::create());
    c.setReflectionSource(ReflSource{boost::none, a.id()});
    effect.syncReflections(nullptr, NoResources);

    const Bytes bytes = revisionBytesOf([&](Sl::RevisionSaver& saver) {
        // Four ids are asked for, but only a and c are copied, each once.
        effect.saveEmitters(saver, {a.id(), c.id(), randomUuid(), a.id()}); // unknown and repeated ids ignored
    });
    const std::vector<uuid> before = effect.emitters().ids();
    effect.pasteEmitters(*revisionLoaderOver(bytes));

    ASSERT_EQ(effect.emitters().size(), 5u);
    // The old emitters keep their places at the front, so the two pasted ones are at indices 3 and
    // 4.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), effect.emitters().ids().begin()));
    std::vector<uuid> oldSystemIds{a.systemId(), b.systemId(), c.systemId()};
    const Emitter& first = effect.emitters().get(3);
    const Emitter& second = effect.emitters().get(4);
    for (const Emitter* pasted : {&first, &second}) {
        EXPECT_EQ(std::count(before.begin(), before.end(), pasted->id()), 0);
        // The system ids have to be new as well. Two emitters sharing one would leave a lookup by
        // system id unable to tell the copy from its original.
        EXPECT_EQ(std::count(oldSystemIds.begin(), oldSystemIds.end(), pasted->systemId()), 0);
    }
    // The pasted reflection of a names the pasted a.
    const Emitter& pastedC = first.reflectionSource() ? first : second;
    const Emitter& pastedA = first.reflectionSource() ? second : first;
    ASSERT_TRUE(pastedC.reflectionSource());
    EXPECT_EQ(pastedC.reflectionSource()->id, pastedA.id());
    EXPECT_EQ(pastedA.allBlocks().size(), 1u);
    EXPECT_EQ(pastedC.allBlocks().size(), 2u); // its own block and the one it reflects
    EXPECT_EQ(pastedC.reflBlocks().size(), 1u);
}

} // namespace SystemReflectionTests

} // namespace
