// The records that one written effect source shares: writers, instancing, flags, sorting mode.
#include "exporters/gpu33/tests/gpu33_effects.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Plm;
using namespace Plm::GPU33;

struct Builder : testing::Test {
    PlmTest::EffectBuilder builder;
    System& effect = builder.effect();
};

TEST_F(Builder, OneWriterPerCompiledEmitterInCompilerOrder)
{
    Emitter& first = Gpu33Test::addEmitter(builder, "first");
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
    EXPECT_TRUE(records.renderAsPoints());
    EXPECT_FALSE(records.noMinify());
    EXPECT_FALSE(records.skipTextCleanup());
    EXPECT_EQ(records.totalParticleSlots(), 0u);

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
    EXPECT_TRUE(compiled.builder->instancings().empty());
    const EmitterInstancing& entry = compiled.builder->instancing(3);
    EXPECT_EQ(entry.particleCount, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstParticle, 0xFFFFFFFFu);
    EXPECT_EQ(entry.firstRow, 0xFFFFFFFFu);
    EXPECT_EQ(entry.activityCellsPerInstance, 0xFFFFFFFFu);
    EXPECT_TRUE(entry.paths.empty());
    EXPECT_EQ(compiled.builder->instancings().size(), 1u);
}

struct SortingCase {
    SystemSorting sorting;
    SystemBlending blending;
    std::vector<ParticlesSorting> emitters;
    uint32_t mode;
};

TEST_F(Builder, SortingModeOfTheEffect)
{
    using P = ParticlesSorting;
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
    effect.setSortingOverride(SystemSorting::PerEmitter);
    const Gpu33Test::CompiledEffect compiled(effect);
    EXPECT_EQ(compiled.builder->numWriters(), 0u);
    EXPECT_EQ(compiled.builder->renderSortingMode(), 0u);
}

} // namespace
