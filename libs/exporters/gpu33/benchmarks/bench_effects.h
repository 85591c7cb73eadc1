#pragma once

#include <cstdint>

namespace PlmTest {
class EffectBuilder;
}

namespace Gpu33Bench {

// Emitters of a dozen blocks each, all written: a generator, a positioner at the emitter, a
// lifetime that ends the particle, a chain of interpolations from the emitter time into a user
// parameter, and a quad.
void buildEffect(PlmTest::EffectBuilder& builder, int emitters);

// The generator of buildGeneratorEffect's emitter.
enum class Generator { ApproxRate, EvenPeriodic };

// One emitter of `slots` slots whose particles stay where the emitter is and end after `lifetime`
// seconds, shot by the generator: `shotsPerSecond` shots of `burst` particles each (the
// approximate rate generator, which has no bursts, shoots as many particles a second).
void buildGeneratorEffect(PlmTest::EffectBuilder& builder, Generator generator, uint32_t slots, float shotsPerSecond,
                          float burst, float lifetime);

} // namespace Gpu33Bench
