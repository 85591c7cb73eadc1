// The emitter guide as a whole: emitters shaped only through their guides and run in the runtime,
// then new effects from the template with their guides, stored, reflected and run.
//
// Sections and their suites:
//   1. Guided emitters in the runtime  GuideRuntime
//   2. New effects from the template   NewEffect

#include "particle_layout_model/blocks/construct/block_construct_quads.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/blocks/param/block_param_user.h"
#include "particle_layout_model/effect/effect_template.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/color.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/position_change.h"
#include "particle_layout_model/guide/sections/position_start.h"
#include "particle_layout_model/guide/sections/rotation.h"
#include "particle_layout_model/guide/sections/rotation_controlled.h"
#include "particle_layout_model/guide/sections/size.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/sections/tex_mapping.h"
#include "particle_layout_model/guide/sections/transparency.h"
#include "particle_layout_model/guide/values/custom_value_list.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/guide/guided_effect.h"
#include "particle_layout_model/testing/temp_dir.h"
#include "particle_layout_model/testing/test_kinds.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"
#include "serializer/testing/bytes.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Guided emitters in the runtime ----
// An emitter shaped only through its guide, written as the runtime's effect description and run.

namespace GuideRuntimeTests {

using namespace Plm;
using namespace Plm::Eg;
using PlmTest::GuidedEffect;

TEST(GuideRuntime, TheGuidesRateAndMaximumLifeDecideHowManyParticlesLive)
{
    GuidedEffect fx;
    ASSERT_TRUE(fx.rate().setValue(0, 20.0f));
    ASSERT_TRUE(fx.maxLife().setValue(0, 0.5f));
    // 20 a second living half a second: about 10 at any time.
    const uint32_t shortLives = fx.aliveAfter(3.0f);
    EXPECT_GE(shortLives, 9u);
    EXPECT_LE(shortLives, 11u);

    ASSERT_TRUE(fx.maxLife().setValue(0, 1.0f));
    const uint32_t longerLives = fx.aliveAfter(3.0f);
    EXPECT_GE(longerLives, 19u);
    EXPECT_LE(longerLives, 21u);

    // Without the max-life terminator nothing ends them.
    ASSERT_TRUE(fx.guide->termination()->removeAt(0));
    const uint32_t endless = fx.aliveAfter(3.0f);
    EXPECT_GE(endless, 59u);
    EXPECT_LE(endless, 61u);
}

TEST(GuideRuntime, AnExpressionOverTheRatesElementsDrivesTheGenerator)
{
    GuidedEffect fx;
    ASSERT_TRUE(fx.maxLife().setValue(0, 0.5f));
    MultiValue& rate = fx.guide->generation()->current()->value();
    ASSERT_TRUE(fx.rate().setValue(0, 10.0f));
    rate.addElement(1);
    ASSERT_TRUE(rate.isExpressionEnabled());
    ASSERT_TRUE(dynamic_cast<Value::FixedBase&>(*rate.valueAt(1).kindObject()).setValue(0, 2.0f));
    EXPECT_TRUE(rate.expressionOutputUsable());
    fx.guide->onEmitterChanged();
    EXPECT_TRUE(fx.guide->generation()->isValid());
    // "a * b": 20 a second living half a second.
    const uint32_t product = fx.aliveAfter(3.0f);
    EXPECT_GE(product, 9u);
    EXPECT_LE(product, 11u);

    ASSERT_TRUE(rate.setExpression("a + b"));
    const uint32_t sum = fx.aliveAfter(3.0f);
    EXPECT_GE(sum, 5u);
    EXPECT_LE(sum, 7u);
}

TEST(GuideRuntime, AnotherGenerationKindDrivesTheEmitterAsItsBlockSays)
{
    GuidedEffect fx;
    ASSERT_TRUE(fx.maxLife().setValue(0, 100.0f));
    ASSERT_TRUE(fx.guide->generation()->setType(Generation::Distance));
    // A distance generator emits only while the emitter travels: one particle every 5 units.
    EXPECT_EQ(fx.aliveAfter(1.0f), 0u);
    const uint32_t travelled = fx.aliveAfter(1.0f, 0.05f, 100.0f);
    EXPECT_GE(travelled, 19u);
    EXPECT_LE(travelled, 21u);

    ASSERT_TRUE(fx.guide->generation()->setType(Generation::Periodic));
    ASSERT_TRUE(fx.rate().setValue(0, 10.0f));
    const uint32_t periodic = fx.aliveAfter(2.0f);
    EXPECT_GE(periodic, 19u);
    EXPECT_LE(periodic, 21u);
}

} // namespace GuideRuntimeTests

// ---- New effects from the template ----
// New emitters and effects from the template: their guides agree with their blocks, are stored and
// reloaded with the effect, are taken over by reflections, and the effect runs in the runtime.

namespace NewEffectTests {

using namespace Plm;
using namespace Plm::Eg;

using Uuid = boost::uuids::uuid;

// The guide's sections, custom values first, in guide order.
std::vector<const Base*> sectionsOf(const EmitterGuide& guide)
{
    return {guide.generation(),   guide.termination(), guide.positionStartConst(),
            guide.positionChangeConst(), guide.rotation(), guide.size(),
            guide.transparency(), guide.color(),        guide.texMapping()};
}

// The guide re-reads the emitter: every section and the guide's own blocks must be found as made.
void expectGuideAgreesWithBlocks(const Emitter& emitter)
{
    const std::shared_ptr<EmitterGuide>& guide = emitter.guide();
    ASSERT_TRUE(guide);
    ASSERT_TRUE(guide->isComplete());
    guide->onEmitterChanged();
    const std::vector<const Base*> sections = sectionsOf(*guide);
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(sections[i]->isValid());
    }
    EXPECT_TRUE(guide->hasParticleTimeBlock());
    EXPECT_TRUE(guide->hasPositionerBlock());
    EXPECT_TRUE(guide->hasConstructBlock());
    EXPECT_TRUE(guide->lifeTimeBlock().has_value());
}

std::vector<Uuid> blockIds(const Emitter& emitter)
{
    std::vector<Uuid> ids;
    for (uint32_t i = 0; i < emitter.allBlocks().size(); ++i) {
        ids.push_back(emitter.allBlocks().at(i));
    }
    return ids;
}

Emitter& onlyEmitter(const System& effect)
{
    EXPECT_EQ(effect.emitters().size(), 1u);
    return effect.emitters().get(0);
}

SlTest::Bytes savedEffect(const System& effect)
{
    return SlTest::revisionBytesOf([&](Sl::RevisionSaver& saver) { effect.save(saver); });
}

std::unique_ptr<System> loadedEffect(const SlTest::Bytes& bytes)
{
    auto loader = SlTest::revisionLoaderOver(bytes);
    auto effect = System::createFromLoader(*loader);
    EXPECT_EQ(SlTest::remaining(*loader), 0u);
    effect->afterLoad();
    return effect;
}

// Particles alive after running the effect for a while.
uint32_t aliveAfter(System& effect, float time)
{
    const auto writer = PSBin::SystemExportWriter::create(effect);
    EXPECT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    constexpr float Dt = 0.05f;
    for (int i = 0; i < static_cast<int>(time / Dt); ++i) {
        running.step(Dt);
    }
    return running.root(0).aliveCount();
}

TEST(NewEffect, TheTemplateHoldsOneEmitterWhoseGenerationSuitsTheRenderer)
{
    struct Case {
        int rendererType;
        int32_t generationType;
        bool approxRate;
    };
    for (const Case& c : {Case{1, 10, true}, Case{0, 12, false}, Case{7, 12, false}}) {
        SCOPED_TRACE(c.rendererType);
        const std::unique_ptr<System> effect = createDefaultSystem(c.rendererType);
        EXPECT_EQ(effect->name(), "");
        ASSERT_EQ(effect->emitters().size(), 1u);
        const Emitter& emitter = onlyEmitter(*effect);
        EXPECT_EQ(emitter.name(), "DefaultEmitter");
        EXPECT_EQ(emitter.guide()->generation()->type(), c.generationType);
        ASSERT_EQ(emitter.generatorBlocks().size(), 1u);
        const Block& generator = emitter.generatorBlocks().get(0);
        EXPECT_EQ(dynamic_cast<const BlockGenApproxRate*>(&generator) != nullptr, c.approxRate);
        EXPECT_EQ(dynamic_cast<const BlockGenEvenPeriodic*>(&generator) != nullptr, !c.approxRate);
        expectGuideAgreesWithBlocks(emitter);
    }
}

TEST(NewEffect, ANewEmitterComesWithItsGuideAndTheGuidesBlocks)
{
    const std::unique_ptr<Emitter> emitter = createEmitter("spark", 1);
    EXPECT_EQ(emitter->name(), "spark");
    EXPECT_EQ(emitter->guide()->generation()->type(), 10);
    EXPECT_EQ(emitter->positionerBlocks().size(), 1u);
    EXPECT_EQ(emitter->constructBlocks().size(), 1u);
    const auto* quads = dynamic_cast<const BlockConstructQuads*>(
        emitter->findBlock(emitter->guide()->constructBlockId()));
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->size(), 10.0f);
    EXPECT_EQ(createEmitter("spark", 0)->guide()->generation()->type(), 12);
    expectGuideAgreesWithBlocks(*emitter);
}

TEST(NewEffect, TheEffectSavesAndReloadsWithItsGuides)
{
    for (int rendererType : {0, 1}) {
        SCOPED_TRACE(rendererType);
        const std::unique_ptr<System> effect = createDefaultSystem(rendererType);
        Emitter& emitter = onlyEmitter(*effect);
        // A change through the guide, so that more than the defaults is stored.
        ASSERT_TRUE(emitter.guide()->rotation()->setType(Rotation::VelocityFreeType));

        const std::unique_ptr<System> reloaded = loadedEffect(savedEffect(*effect));
        const Emitter& again = onlyEmitter(*reloaded);
        EXPECT_EQ(blockIds(again), blockIds(emitter));
        ASSERT_TRUE(again.guide());
        EXPECT_NE(again.guide(), emitter.guide());
        EXPECT_EQ(again.guide()->generation()->type(), emitter.guide()->generation()->type());
        EXPECT_EQ(again.guide()->rotation()->mode(), Rotation::VelocityFreeType);
        EXPECT_EQ(again.guide()->constructBlockId(), emitter.guide()->constructBlockId());
        EXPECT_EQ(again.guide()->placedParams(), emitter.guide()->placedParams());
        // Stored again, the reloaded guide gives the same body.
        const auto guideBytes = [](const EmitterGuide& guide) {
            return SlTest::bytesOf([&](Sl::Saver& saver) { guide.save(saver); });
        };
        EXPECT_EQ(guideBytes(*again.guide()), guideBytes(*emitter.guide()));
        expectGuideAgreesWithBlocks(again);
    }
}

TEST(NewEffect, TheNewEffectCompilesAndRunsInTheRuntime)
{
    for (int rendererType : {0, 1}) {
        SCOPED_TRACE(rendererType);
        const std::unique_ptr<System> effect = createDefaultSystem(rendererType);
        EXPECT_GT(aliveAfter(*effect, 1.0f), 0u);
        // The reloaded effect as well.
        const std::unique_ptr<System> reloaded = loadedEffect(savedEffect(*effect));
        EXPECT_GT(aliveAfter(*reloaded, 1.0f), 0u);
    }
}

TEST(NewEffect, AProjectMakesItsNewEffectsFromTheTemplateForItsRenderer)
{
    for (int rendererType : {0, 1}) {
        SCOPED_TRACE(rendererType);
        PlmTest::TempDir dir;
        auto project = Project::create(dir / "p.cvproj");
        ASSERT_TRUE(project);
        project->settings().setRendererType(rendererType);
        const auto handler = project->createSystemResource("fx", dir / "particles");
        ASSERT_TRUE(handler);
        const Emitter& emitter = onlyEmitter(handler->resource()->asSystemResource()->system());
        EXPECT_EQ(emitter.name(), "DefaultEmitter");
        EXPECT_EQ(emitter.guide()->generation()->type(), rendererType == 1 ? 10 : 12);
    }
}

TEST(NewEffect, AReflectedEmitterTakesOverItsSourcesGuide)
{
    PlmTest::TestEmitterOwner sourceOwner;
    PlmTest::TestEmitterOwner owner;
    const std::unique_ptr<Emitter> source = createEmitter("source", 0);
    source->setOwner(&sourceOwner);
    ASSERT_TRUE(source->guide()->rotation()->setType(Rotation::VelocityFacedType));

    const std::unique_ptr<Emitter> reflection =
        Emitter::createReflection(*source, ReflSource{boost::none, source->id()});
    reflection->setOwner(&owner);
    // The copy holds a guide without content until its first sync.
    ASSERT_TRUE(reflection->guide());
    EXPECT_FALSE(reflection->guide()->isComplete());

    const ResourceMap noResources;
    reflection->syncReflection(nullptr, source.get(), noResources);
    const EmitterGuide& guide = *reflection->guide();
    ASSERT_TRUE(guide.isComplete());
    EXPECT_NE(reflection->guide(), source->guide());
    EXPECT_EQ(guide.generation()->type(), 12);
    EXPECT_EQ(guide.rotation()->mode(), Rotation::VelocityFacedType);
    // Block references name the reflection's own counterparts of the source's blocks.
    const Block* construct = reflection->findBlock(guide.constructBlockId());
    ASSERT_NE(construct, nullptr);
    EXPECT_EQ(construct->emitterId(), source->findBlock(source->guide()->constructBlockId())->emitterId());
    expectGuideAgreesWithBlocks(*reflection);

    // A later change of the source's guide reaches the reflection at its next sync.
    ASSERT_TRUE(source->guide()->rotation()->setType(Rotation::ControlledType));
    reflection->syncReflection(nullptr, source.get(), noResources);
    EXPECT_EQ(reflection->guide()->rotation()->mode(), Rotation::ControlledType);
    EXPECT_TRUE(reflection->guideSyncedRevision().has_value());
    expectGuideAgreesWithBlocks(*reflection);
}

TEST(NewEffect, CompletingTheLoadOfItsGuidesLeavesALoadedEffectUnchanged)
{
    // The guides refresh their position sections once the effect is read; a file just opened
    // must not read as modified.
    const std::unique_ptr<System> effect = createDefaultSystem(0);
    const SlTest::Bytes bytes = savedEffect(*effect);
    auto loader = SlTest::revisionLoaderOver(bytes);
    auto raw = System::createFromLoader(*loader);
    const Uuid before = onlyEmitter(*raw).revision();
    const Uuid deepBefore = raw->deepRevision();
    raw->afterLoad();
    EXPECT_EQ(onlyEmitter(*raw).revision(), before);
    EXPECT_EQ(raw->deepRevision(), deepBefore);
}

} // namespace NewEffectTests

} // namespace
