#pragma once

// Effects that together reach every block the GPU33 writers of this library write, every kind of
// instance path and every form of the effect text (points and quads, sorted and unsorted, equal
// and mixed vertex counts), for the checks that compile and run whole effect sources.
#include "particle_layout_model/testing/effect_builder.h"

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace Plm {
class System;
}

namespace Gpu33Test {

struct SampleEffect {
    std::string name;
    std::function<void(PlmTest::EffectBuilder&)> make;
    // Emitters the compile refuses on purpose.
    size_t refused = 0;
};

const std::vector<SampleEffect>& sampleEffects();

// The effect's name in the tests' messages.
inline void PrintTo(const SampleEffect& effect, std::ostream* out)
{
    *out << effect.name;
}

// The effect source of the effect compiled for the GPU33 target.
std::string effectSource(Plm::System& effect, bool noMinify, bool skipTextCleanup);

} // namespace Gpu33Test
