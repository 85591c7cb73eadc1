#pragma once

#include "particle_layout_model/effect/system.h"

#include <memory>
#include <string>

namespace Plm {
class BlockPositioner;
class Emitter;
} // namespace Plm

namespace PlmTest {

// An effect in a few lines: emitters that export as they are (a generator and a fixed
// positioner) or bare, for the kinds, the export compilers and the end-to-end tests.
class EffectBuilder {
public:
    explicit EffectBuilder(const std::string& name = "fx");

    // A new emitter of the effect; with a periodic generator and a fixed positioner unless bare.
    Plm::Emitter& addEmitter(bool bare = false, const std::string& name = "e");
    // A positioner whose position is a property, not an input.
    static std::unique_ptr<Plm::BlockPositioner> fixedPositioner();

    Plm::System& effect() { return effect_; }

private:
    Plm::System effect_;
};

} // namespace PlmTest
