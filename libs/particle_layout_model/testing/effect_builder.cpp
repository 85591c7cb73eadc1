/*
 * Builds small effects for tests, with the builder holding the effect and handing out references
 * to the emitters added to it.
 */
#include "particle_layout_model/testing/effect_builder.h"

#include "particle_layout_model/blocks/gen/block_gen_periodic.h"
#include "particle_layout_model/blocks/param/block_positioner.h"
#include "particle_layout_model/effect/system_resource_emitter.h"
#include "particle_layout_model/emitter/emitter.h"

namespace PlmTest {

EffectBuilder::EffectBuilder(const std::string& name)
    : effect_(name)
{
}

Plm::Emitter& EffectBuilder::addEmitter(bool bare, const std::string& name)
{
    auto owned = std::make_unique<Plm::Emitter>(name);
    // Taken before ownership moves into the effect; moving the unique_ptr leaves the emitter at
    // the same address, so the reference stays good.
    Plm::Emitter& emitter = *owned;
    effect_.addEmitterResource(std::make_unique<Plm::SystemResourceEmitter>(std::move(owned)));
    if (!bare) {
        emitter.addBlock(Plm::BlockGenPeriodic::create());
        emitter.addBlock(fixedPositioner());
    }
    return emitter;
}

std::unique_ptr<Plm::BlockPositioner> EffectBuilder::fixedPositioner()
{
    auto positioner = Plm::BlockPositioner::create();
    // Clearing the flag lets the position come from the property's own value, with nothing
    // connected.
    positioner->positionProp().setExternal(false);
    return positioner;
}

} // namespace PlmTest
