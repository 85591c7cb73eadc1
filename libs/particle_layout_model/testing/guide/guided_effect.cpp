/*
 * Builds an effect with one emitter that is set up through its guide, then checks it by running it
 * as exported. The constructor attaches the guide and pins the start position; tests change the
 * rate and the life through the fixed values, and aliveAfter writes the effect to bytes, loads
 * them into the runtime and steps it. Each aliveAfter call exports and loads anew, so runs share
 * no particles.
 */
#include "particle_layout_model/testing/guide/guided_effect.h"

#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/psbin/system_export_writer.h"
#include "particle_layout_model/guide/sections/generation.h"
#include "particle_layout_model/guide/sections/generation_kinds.h"
#include "particle_layout_model/guide/sections/termination.h"
#include "particle_layout_model/guide/values/multi_value.h"
#include "particle_layout_model/guide/values/values_base.h"

#include "particle_system/emitter_inst.h"
#include "particle_system/testing/psbin_builder.h"

#include "serializer/saver_bin_flex.h"

#include <gtest/gtest.h>

namespace PlmTest {

using namespace Plm;
using namespace Plm::Eg;

GuidedEffect::GuidedEffect()
    : emitter(builder.addEmitter(true))
    , guide(std::make_shared<EmitterGuide>(emitter))
{
    emitter.setGuide(guide);
    // Where particles start is the position sections' business; here they start at the origin.
    auto* positioner = dynamic_cast<BlockPositioner*>(emitter.findBlock(guide->positionerBlockId()));
    positioner->positionProp().setExternal(false);
    positioner->setPosition(glm::vec3(0.0f));
}

Value::FixedBase& GuidedEffect::fixed(const MultiValue& value)
{
    // A cast to a reference: it throws std::bad_cast if the first element is not of a fixed kind.
    return dynamic_cast<Value::FixedBase&>(*value.valueAt(0).kindObject());
}

Value::FixedBase& GuidedEffect::rate() const
{
    return fixed(guide->generation()->current()->value());
}

Value::FixedBase& GuidedEffect::maxLife() const
{
    return fixed(dynamic_cast<TerminationMaxLife&>(guide->termination()->at(0)).maxLife());
}

uint32_t GuidedEffect::aliveAfter(float time, float dt, float speed)
{
    const auto writer = PSBin::SystemExportWriter::create(builder.effect());
    // Records a failure but does not stop the run, since a fatal assertion cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(writer->canExport());
    Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
    writer->write(saver, boost::none);
    PsTest::Running running(PsTest::load(saver.bytes()));
    // Adding 0.5 rounds to the nearest step: a quotient of 19.999 gives 20 steps, where plain
    // truncation would give 19.
    const int steps = static_cast<int>(time / dt + 0.5f);
    for (int i = 0; i < steps; ++i) {
        // The position is the one at the end of the step: speed 2 and dt 0.05 give x = 0.1, then
        // 0.2.
        running.step(dt, glm::vec3(speed * dt * static_cast<float>(i + 1), 0.0f, 0.0f));
    }
    return running.root(0).aliveCount();
}

} // namespace PlmTest
