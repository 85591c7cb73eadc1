#pragma once

#include "particle_layout_model/guide/core/emitter_guide.h"
#include "particle_layout_model/guide/values/value.h"
#include "particle_layout_model/testing/effect_builder.h"

#include <cstdint>
#include <memory>

namespace Plm {
class Emitter;
namespace Eg {
class MultiValue;
} // namespace Eg
} // namespace Plm

namespace PlmTest {

// An effect of one emitter shaped only through its guide, its particles starting at the origin;
// run as the runtime reads its description.
struct GuidedEffect {
    GuidedEffect();

    // The fixed kind of the value's first element.
    static Plm::Eg::Value::FixedBase& fixed(const Plm::Eg::MultiValue& value);
    // The rate of the generation and the maximum life of the first terminator.
    Plm::Eg::Value::FixedBase& rate() const;
    Plm::Eg::Value::FixedBase& maxLife() const;

    // Particles alive after running the effect, which must export, for the time in steps of dt,
    // the emitter moving at the speed along x.
    uint32_t aliveAfter(float time, float dt = 0.05f, float speed = 0.0f);

    EffectBuilder builder;
    Plm::Emitter& emitter;
    std::shared_ptr<Plm::EmitterGuide> guide;
};

} // namespace PlmTest
