// The records that one written effect source shares: writers, instancing, flags, sorting mode, and
// the layout of the particle data and activity images through the instance paths.
#include "exporters/gpu33/tests/gpu33_effects.h"

#include "particle_layout_model/blocks/param/block_param_emitter.h"
#include "particle_layout_model/blocks/param/block_param_position.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Plm;
using namespace Plm::GPU33;

// Base of the tests that look at one builder's records. The effect reference points into the
// builder member, which is declared first and therefore exists before the reference is bound.
struct Builder : testing::Test {
    PlmTest::EffectBuilder builder;
    System& effect = builder.effect();
};

TEST_F(Builder, OneWriterPerCompiledEmitterInCompilerOrder)
{
    Emitter& first = Gpu33Test::addEmitter(builder, "first");
    // This emitter fails to compile and gets no writer. Writer indices therefore count compiled
    // emitters: the third emitter of the effect has index 1, and index 2 is out of range.
    builder.addEmitter(true, "refused");
    Emitter& second = Gpu33Test::addEmitter(builder, "second");
    const Gpu33Test::CompiledEffect compiled(effect);
    ASSERT_EQ(compiled.builder->numWriters(), 2u);
    EXPECT_EQ(&compiled.writer(0).emitter(), &first);
    EXPECT_EQ(&compiled.writer(1).emitter(), &second);
    EXPECT_EQ(compiled.writer(1).emitterIndex(), 1u);
    EXPECT_EQ(&compiled.writer(1).builder(), compiled.builder.get());
    EXPECT_EQ(&compiled.builder->compiler(), compiled.compiler.get());
    EXPECT_THROW(compiled.builder->writer(2), std::out_of_range);
}

TEST_F(Builder, RefusesAnEffectCompiledForAnotherTarget)
{
    Gpu33Test::addEmitter(builder);
    const auto other = PSBin::SystemExportWriter::create(effect);
    // The other target did compile the emitter, so the exception below comes from the kind of
    // compiler and not from an empty effect.
    ASSERT_EQ(other->numEmitters(), 1u);
    EXPECT_THROW(EffectSourceBuilder(*other, false, false), std::invalid_argument);
}

TEST_F(Builder, FlagsStartAsNothingWasMarked)
{
    Gpu33Test::addEmitter(builder);
    const Gpu33Test::CompiledEffect compiled(effect);
    EffectSourceBuilder& records = *compiled.builder;
    EXPECT_FALSE(records.usesSystemTime());
    EXPECT_FALSE(records.usesIntersectTree());
    EXPECT_FALSE(records.wideEffectState());
    EXPECT_FALSE(records.unsortedDraw());
    // The one flag that starts true: points are assumed until something clears it, while the flags
    // above start false and are marked on use.
    EXPECT_TRUE(records.renderAsPoints());
    EXPECT_FALSE(records.noMinify());
    EXPECT_FALSE(records.skipTextCleanup());

    // Marking twice has to give the same result as marking once, since several blocks of an effect
    // may need the same thing.
    for (int i = 0; i < 2; ++i) {
        records.markUsesSystemTime();
        records.markUsesIntersectTree();
        records.markWideEffectState();
        records.clearRenderAsPoints();
    }
    EXPECT_TRUE(records.usesSystemTime());
    EXPECT_TRUE(records.usesIntersectTree());
    EXPECT_TRUE(records.wideEffectState());
    EXPECT_FALSE(records.renderAsPoints());

    const EffectSourceBuilder unminified(*compiled.compiler, true, true);
    EXPECT_TRUE(unminified.noMinify());
    EXPECT_TRUE(unminified.skipTextCleanup());
}

TEST_F(Builder, MissingInstancingReadsAsNotLaidOut)
{
    Gpu33Test::addEmitter(builder);
    const Gpu33Test::CompiledEffect compiled(effect);
    ASSERT_EQ(compiled.builder->instancings().size(), 1u);
    // Asking for an unknown index adds an entry under that index: the count goes from 1 to 2, not
    // to 4, so the entries are keyed and need not be contiguous. 0xFFFFFFFF stands for a value not
    // laid out yet, which keeps it apart from a real zero.
    const EmitterInstancing& entry = compiled.builder->instancing(3);
    EXPECT_EQ(entry.particleCount, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstParticle, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstRow, 0xFFFFFFFFu);
    EXPECT_EQ(entry.activityCellsPerInstance, 0xFFFFFFFFu);
    EXPECT_TRUE(entry.paths.empty());
    EXPECT_EQ(compiled.builder->instancings().size(), 2u);
}

// One row of the table below: the effect's overrides, the sorting of its emitters in order, and
// the expected mode.
struct SortingCase {
    SystemSorting sorting;
    SystemBlending blending;
    std::vector<ParticlesSorting> emitters;
    uint32_t mode;
};

TEST_F(Builder, SortingModeOfTheEffect)
{
    using P = ParticlesSorting;
    // The effect's sorting is looked at first: with None, an emitter sorted by age still gives 0.
    // Under DepthCorrect the blending chooses between 1 and 4. Under PerEmitter the emitters
    // decide, and age goes before depth: both rows of three emitters hold a DepthCorrect one, yet
    // they give 6 for OlderFirst and 5 for YoungerFirst.
    const SortingCase cases[] = {
        {SystemSorting::None, SystemBlending::Normal, {P::OlderFirst}, 0},
        {SystemSorting::DepthCorrect, SystemBlending::Add, {P::None}, 1},
        {SystemSorting::DepthCorrect, SystemBlending::PerEmitter, {P::None}, 4},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::None, P::DepthCorrect}, 4},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::None, P::None}, 0},
        // The last emitter that sorts by age decides.
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::YoungerFirst, P::DepthCorrect, P::OlderFirst}, 6},
        {SystemSorting::PerEmitter, SystemBlending::Normal, {P::OlderFirst, P::YoungerFirst, P::DepthCorrect}, 5},
    };
    for (const SortingCase& c : cases) {
        // Emitters and overrides stay in a builder, so every case starts from an empty one.
        PlmTest::EffectBuilder fresh;
        fresh.effect().setSortingOverride(c.sorting);
        fresh.effect().setBlendingOverride(c.blending);
        for (const P sorting : c.emitters) {
            Gpu33Test::addEmitter(fresh).setSorting(sorting);
        }
        const Gpu33Test::CompiledEffect compiled(fresh.effect());
        EXPECT_EQ(compiled.builder->renderSortingMode(), c.mode)
            << static_cast<int>(c.sorting) << " " << static_cast<int>(c.blending) << " " << c.emitters.size();
    }
}

TEST_F(Builder, EffectWithoutEmittersIsUnsorted)
{
    // PerEmitter leaves the choice to the emitters; with none to ask, the mode falls back to 0.
    effect.setSortingOverride(SystemSorting::PerEmitter);
    const Gpu33Test::CompiledEffect compiled(effect);
    EXPECT_EQ(compiled.builder->numWriters(), 0u);
    EXPECT_EQ(compiled.builder->renderSortingMode(), 0u);
}

} // namespace

namespace {

using namespace Plm;
using namespace Plm::GPU33;
using Gpu33Test::add;
using Gpu33Test::attach;

// Builds emitters of chosen capacities and checks where their particles, rows and activity cells
// are placed. The compiled effect refers to the builder's emitters; being declared after the
// builder, it is destroyed first.
struct Layout : testing::Test {
    Emitter& emitter(const std::string& name, uint32_t capacity, bool standalone = true)
    {
        Emitter& result = Gpu33Test::addEmitter(builder, name);
        result.setMaxNumParticles(capacity);
        result.setStandalone(standalone);
        return result;
    }

    // The reference belongs to the compiled member, so a second call ends the life of the records
    // returned by the first. Emitters added after the call are not in the layout.
    EffectSourceBuilder& build()
    {
        compiled = std::make_unique<Gpu33Test::CompiledEffect>(builder.effect());
        return *compiled->builder;
    }

    PlmTest::EffectBuilder builder;
    std::unique_ptr<Gpu33Test::CompiledEffect> compiled;
};

TEST_F(Layout, TwoStandaloneEmitters)
{
    // Records of 6 and 4 words: position, flags and a vec2 parameter, or position and flags.
    auto& offset = add<BlockParamUserTyped<glm::vec2>>(emitter("first", 100));
    offset.setInitExternal(false);
    emitter("second", 50);
    EffectSourceBuilder& layout = build();
    ASSERT_EQ(layout.numWriters(), 2u);
    EXPECT_EQ(layout.writer(0).particleDataSize(), 6u);
    EXPECT_EQ(layout.writer(1).particleDataSize(), 4u);
    // Neither emitter has state words, so both blocks start right after the effect's own 4 words.
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{4, 4}));
    // 4 + 600 + 200 words: rows of 28; the first records on row 1 for 22 rows, the second from 23.
    EXPECT_EQ(layout.pdiWidth(), 28u);
    // The width is the square root of the 804 words, rounded down. The state block takes row 0,
    // and 600 words in rows of 28 need 22 rows, hence 1 + 22 = 23 for the second emitter.
    EXPECT_EQ(layout.instancing(0).firstRow, 1u);
    EXPECT_EQ(layout.instancing(1).firstRow, 23u);
    // The second emitter's 200 words need 8 rows of 28, so the image ends at 23 + 8 = 31.
    EXPECT_EQ(layout.pdiHeight(), 31u);
    EXPECT_EQ(layout.instancing(0).firstParticle, 0u);
    EXPECT_EQ(layout.instancing(1).firstParticle, 100u);
    EXPECT_EQ(layout.instancing(0).particleCount, 100u);
    EXPECT_EQ(layout.instancing(1).particleCount, 50u);
    EXPECT_EQ(layout.totalParticleSlots(), 150u);
    // 100 particles fit into one activity cell, so the second emitter's cell comes directly after
    // the first's cell 0.
    EXPECT_EQ(layout.instancing(1).paths.at(0).activityBase, 1u);
    EXPECT_EQ(layout.activityWidth(), 2u);
    EXPECT_EQ(layout.activityHeight(), 1u);
    // The flags are the last word of the effect's 4-word block.
    EXPECT_EQ(layout.effectFlagsDisp(), 3u);
}

TEST_F(Layout, AnAttachedEmitterHasAPathPerParent)
{
    Emitter& child = emitter("child", 5, false);
    attach(emitter("big", 100), child);
    // The third argument makes this attachment spawn when the parent's particle ends; it shows up
    // as onTerminate of the second path.
    attach(emitter("small", 20), child, true);
    EffectSourceBuilder& layout = build();
    // The child is compiled first, with the first parent.
    const EmitterInstancing& instancing = layout.instancing(0);
    ASSERT_EQ(instancing.paths.size(), 2u);
    const InstancePath& first = instancing.paths[0];
    const InstancePath& second = instancing.paths[1];
    EXPECT_EQ(first.ancestors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(second.ancestors, (std::vector<uint32_t>{2}));
    EXPECT_FALSE(first.onTerminate);
    EXPECT_TRUE(second.onTerminate);
    // Each particle of a parent carries one instance of the child, so the parent's capacity is the
    // instance count.
    EXPECT_EQ(first.instanceCount, 100u);
    EXPECT_EQ(second.instanceCount, 20u);
    EXPECT_EQ(first.localBase, 0u);
    // The first path holds 100 instances of 5 particles, which puts the second at 500. Its 20
    // instances add 100 more, for 600 in all.
    EXPECT_EQ(second.localBase, 500u);
    EXPECT_EQ(first.globalBase, 0u);
    EXPECT_EQ(second.globalBase, 500u);
    EXPECT_EQ(instancing.particleCount, 600u);
    // The parents follow the child's 600 slots: 100 for the first from 600, then 20 for the second
    // from 700, ending at 720.
    EXPECT_EQ(layout.instancing(1).firstParticle, 600u);
    EXPECT_EQ(layout.instancing(2).firstParticle, 700u);
    EXPECT_EQ(layout.totalParticleSlots(), 720u);
    // One activity cell per instance; then each parent's own.
    EXPECT_EQ(first.activityCells, 100u);
    EXPECT_EQ(second.activityBase, 100u);
    EXPECT_EQ(second.activityCells, 20u);
    // The child uses cells 0 to 119 and the first parent cell 120. That makes 122 cells in all,
    // laid out 12 wide; ten rows would hold only 120, so there are 11.
    EXPECT_EQ(layout.instancing(2).paths.at(0).activityBase, 121u);
    EXPECT_EQ(layout.activityWidth(), 12u);
    EXPECT_EQ(layout.activityHeight(), 11u);
    // An attached emitter keeps no state block of its own in the effect's rows.
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{4, 4, 4}));
}

TEST_F(Layout, NestedAttachmentsMultiplyTheInstances)
{
    Emitter& grandchild = emitter("grandchild", 3, false);
    Emitter& child = emitter("child", 2, false);
    attach(child, grandchild);
    attach(emitter("parent", 4), child);
    EffectSourceBuilder& layout = build();
    const InstancePath& path = layout.instancing(0).paths.at(0);
    // Ancestors run from the outermost emitter inwards. The grandchild is compiled first, its
    // parent has index 1 and the standalone emitter index 2.
    EXPECT_EQ(path.ancestors, (std::vector<uint32_t>{2, 1}));
    // 4 particles of the parent times 2 of the child give 8 instances, and 3 particles in each
    // make 24.
    EXPECT_EQ(path.instanceCount, 8u);
    EXPECT_EQ(layout.instancing(0).particleCount, 24u);
}

TEST_F(Layout, AnEmitterThatNoPathReachesHasNoParticles)
{
    Emitter& orphan = emitter("orphan", 10, false);
    // Its parent is refused, after the orphan was compiled.
    Emitter& refused = builder.addEmitter(true, "no generator");
    attach(refused, orphan);
    emitter("standalone", 10);
    EffectSourceBuilder& layout = build();
    // The orphan keeps its writer although its parent has none, so the layout must cope with an
    // emitter that has a capacity of 10 and no instance.
    ASSERT_EQ(layout.numWriters(), 2u);
    const EmitterInstancing& instancing = layout.instancing(0);
    EXPECT_TRUE(instancing.paths.empty());
    EXPECT_EQ(instancing.particleCount, 0u);
    EXPECT_EQ(instancing.firstParticle, 0u);
    // One row of its own after the state rows, and no activity cells.
    EXPECT_EQ(instancing.firstRow, 1u);
    EXPECT_EQ(layout.instancing(1).firstRow, 2u);
    // The same first particle as the orphan's: an emitter without particles takes no numbers.
    EXPECT_EQ(layout.instancing(1).firstParticle, 0u);
    EXPECT_EQ(layout.instancing(1).paths.at(0).activityBase, 0u);
    EXPECT_EQ(layout.totalParticleSlots(), 10u);
}

TEST_F(Layout, InstancePathsStopAtAnEmitterAlreadyOnTheChain)
{
    Emitter& child = emitter("child", 2, false);
    Emitter& parent = emitter("parent", 3);
    BlockParamEmitter& block = attach(parent, child);
    // Run only to obtain a compiler that can be changed; the layout under test is made from it
    // afterwards.
    build();
    // The compile never makes a cycle; one made by hand ends where it comes back.
    compiled->compiler->emitterCompiler(0)->addAttachedEmitter({&block, &parent});
    // The walk goes from the parent to the child and meets the parent again, where it has to stop
    // or it would never end. The child then has 3 instances of 2 particles and the parent 3
    // particles of its own: 9 slots.
    const EffectSourceBuilder layout(*compiled->compiler, false, false);
    ASSERT_EQ(layout.instancings().at(0).paths.size(), 1u);
    ASSERT_EQ(layout.instancings().at(1).paths.size(), 1u);
    EXPECT_EQ(layout.instancings().at(0).paths[0].ancestors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(layout.totalParticleSlots(), 9u);
}

TEST_F(Layout, AnEmitterWithoutParticlesHasNoActivityCells)
{
    emitter("none", 0);
    EffectSourceBuilder& layout = build();
    // Unlike an orphan, this emitter has its one path, but the path needs no cells. The activity
    // image still measures 1 by 1, and the particle image keeps a row for the emitter after the
    // state row.
    EXPECT_EQ(layout.instancing(0).activityCellsPerInstance, 0u);
    EXPECT_EQ(layout.instancing(0).paths.at(0).activityCells, 0u);
    EXPECT_EQ(layout.activityWidth(), 1u);
    EXPECT_EQ(layout.activityHeight(), 1u);
    EXPECT_EQ(layout.instancing(0).firstRow, 1u);
    EXPECT_EQ(layout.pdiHeight(), 2u);
}

TEST_F(Layout, TheEmittersRotationWidensTheEffectsBlock)
{
    auto& position = add<BlockParamPosition>(emitter("turned", 10));
    position.setInitExternal(false);
    // Applying the emitter's rotation needs the wide state block: 8 words instead of 4. The flags
    // stay its last word and move from 3 to 7, and the emitter's state starts at 8.
    position.setApplyRot(true);
    EffectSourceBuilder& layout = build();
    EXPECT_TRUE(layout.wideEffectState());
    EXPECT_EQ(layout.effectFlagsDisp(), 7u);
    EXPECT_EQ(layout.emitterStateBases(), (std::vector<uint32_t>{8}));
}

TEST_F(Layout, ParticlesBeyondThirtyTwoBitsAreRefused)
{
    Emitter& child = emitter("child", 100000, false);
    attach(emitter("parent", 100000), child);
    // 100000 instances of 100000 particles are 10^10 slots, above the 32-bit limit of 4294967295.
    // Wrapped to 32 bits the product would be 1410065408 and pass for a valid count. The compiler
    // reports the effect as not exportable, and the builder throws if it is used all the same.
    const auto compiler = Plm::GPU33::SystemExportCompiler::create(builder.effect());
    EXPECT_FALSE(compiler->canExport());
    EXPECT_THROW(EffectSourceBuilder(*compiler, false, false), std::length_error);
}

} // namespace
