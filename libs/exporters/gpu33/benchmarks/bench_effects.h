#pragma once

namespace PlmTest {
class EffectBuilder;
}

namespace Gpu33Bench {

// Emitters of a dozen blocks each, all written: a generator, a positioner at the emitter, a
// lifetime that ends the particle, a chain of interpolations from the emitter time into a user
// parameter, and a quad.
void buildEffect(PlmTest::EffectBuilder& builder, int emitters);

} // namespace Gpu33Bench
