// An emitter shaped only through its guide, written as the runtime's effect description and run.

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "particle_layout_model/testing/effect_builder.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/system_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Plm;
using namespace Plm::Eg;

namespace {

// Fixture with one emitter driven by a guide. Tests change values through the guide, then call
// aliveAfter() to see what the runtime makes of them.
struct GuidedEffect {
    GuidedEffect()
        : emitter(builder.addEmitter(true))
        , guide(std::make_shared<EmitterGuide>(emitter))
    {
        // The emitter gets the guide before its positioner block is looked up and set to the
        // origin. The fixture keeps a shared pointer to the same guide.
        emitter.setGuide(guide);
        // Where particles start is the position sections' business; here they start at the origin.
        auto* positioner = dynamic_cast<BlockPositioner*>(emitter.findBlock(guide->positionerBlockId()));
        positioner->positionProp().setExternal(false);
        positioner->setPosition(glm::vec3(0.0f));
    }

    Value::FixedBase& fixed(const MultiValue& value) const
    {
        // Reads element 0 only, and that element must hold a fixed value: the reference cast
        // throws std::bad_cast for another kind.
        return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
    }
    // Looked up again on each call, so after setType() it reaches the value of the new generation
    // kind. A reference kept from before the switch would not.
    Value::FixedBase& rate() const { return fixed(guide->generation()->current()->value()); }
    Value::FixedBase& maxLife() const
    {
        // Expects the max-life terminator at index 0, so it must not be called once a test has
        // removed that entry.
        return fixed(dynamic_cast<TerminationMaxLife&>(guide->termination()->at(0)).maxLife());
    }

    // Particles alive after running the effect for the time in steps of dt, the emitter moving
    // at the speed along x.
    uint32_t aliveAfter(float time, float dt = 0.05f, float speed = 0.0f)
    {
        // Each call exports the effect afresh and runs a new instance, so earlier guide changes
        // are included and no particles carry over from a previous call.
        const auto writer = PSBin::SystemExportWriter::create(builder.effect());
        EXPECT_TRUE(writer->canExport());
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        writer->write(saver, boost::none);
        PsTest::Running running(PsTest::load(saver.bytes()));
        // Adding 0.5 rounds to the nearest step count; a quotient falling just under a whole
        // number would otherwise lose a step. 3.0 / 0.05 gives 60 steps.
        const int steps = static_cast<int>(time / dt + 0.5f);
        for (int i = 0; i < steps; ++i) {
            // The position is absolute and computed from the step index. At speed 100 and dt 0.05
            // the emitter is at 5 after the first step and at 100 after the twentieth.
            running.step(dt, glm::vec3(speed * dt * static_cast<float>(i + 1), 0.0f, 0.0f));
        }
        return running.root(0).aliveCount();
    }

    // The order of these members matters: the emitter reference comes from the builder and the
    // guide is built on the emitter, and members are initialised in declaration order.
    PlmTest::EffectBuilder builder;
    Emitter& emitter;
    std::shared_ptr<EmitterGuide> guide;
};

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
    // 20 a second living one second gives about 20. The margin of one allows for births and deaths
    // that fall on a step's edge.
    const uint32_t longerLives = fx.aliveAfter(3.0f);
    EXPECT_GE(longerLives, 19u);
    EXPECT_LE(longerLives, 21u);

    // Without the max-life terminator nothing ends them.
    ASSERT_TRUE(fx.guide->termination()->removeAt(0));
    // With nothing ending them, all births of the run remain: 20 a second for 3 seconds is 60.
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
    // The second element is what makes an expression possible. Element 0 is a with 10 and element
    // 1 is b with 2, so the initial product is 20.
    rate.addElement(1);
    ASSERT_TRUE(rate.isExpressionEnabled());
    ASSERT_TRUE(dynamic_cast<Value::FixedBase&>(*rate.valueAt(1).kindObject()).setValue(0, 2.0f));
    EXPECT_TRUE(rate.expressionOutputUsable());
    // Makes the guide read the emitter's blocks again; the generation section must still recognise
    // its own with an expression in place.
    fx.guide->onEmitterChanged();
    EXPECT_TRUE(fx.guide->generation()->isValid());
    // "a * b": 20 a second living half a second.
    const uint32_t product = fx.aliveAfter(3.0f);
    EXPECT_GE(product, 9u);
    EXPECT_LE(product, 11u);

    ASSERT_TRUE(rate.setExpression("a + b"));
    // 10 + 2 is 12 a second, and living half a second leaves about 6, clearly apart from the
    // product's 10.
    const uint32_t sum = fx.aliveAfter(3.0f);
    EXPECT_GE(sum, 5u);
    EXPECT_LE(sum, 7u);
}

TEST(GuideRuntime, AnotherGenerationKindDrivesTheEmitterAsItsBlockSays)
{
    GuidedEffect fx;
    // A life far longer than any run here means that no particle dies, so the number alive equals
    // the number emitted.
    ASSERT_TRUE(fx.maxLife().setValue(0, 100.0f));
    ASSERT_TRUE(fx.guide->generation()->setType(Generation::Distance));
    // A distance generator emits only while the emitter travels: one particle every 5 units.
    EXPECT_EQ(fx.aliveAfter(1.0f), 0u);
    // 20 steps of 5 units make 100 units travelled, and at one particle every 5 units that is
    // about 20.
    const uint32_t travelled = fx.aliveAfter(1.0f, 0.05f, 100.0f);
    EXPECT_GE(travelled, 19u);
    EXPECT_LE(travelled, 21u);

    ASSERT_TRUE(fx.guide->generation()->setType(Generation::Periodic));
    // Goes to the periodic kind's own value, since rate() follows the current kind. 10 a second
    // for 2 seconds gives about 20, this time without the emitter moving.
    ASSERT_TRUE(fx.rate().setValue(0, 10.0f));
    const uint32_t periodic = fx.aliveAfter(2.0f);
    EXPECT_GE(periodic, 19u);
    EXPECT_LE(periodic, 21u);
}

} // namespace
