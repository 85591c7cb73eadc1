/*
 * Keeps the running range of a sampled count and writes it as text: samples 5, 3, 9 give "3 - 9",
 * a lone 5 gives "5".
 */
#include "preview/particles/particle_renderer.h"

namespace Ple::Preview {

void ParticleStat::sample(uint32_t value)
{
    // Compared with the initial zeros, the minimum would stay 0, so the first sample sets the
    // range.
    if (samples == 0) {
        current = value;
        minimum = value;
        maximum = value;
        sum = value;
    } else {
        current = value;
        if (value < minimum) {
            minimum = value;
        } else if (value > maximum) {
            maximum = value;
        }
        sum += value;
    }
    ++samples;
}

std::string ParticleStat::countText() const
{
    if (minimum == maximum) {
        return std::to_string(minimum);
    }
    return std::to_string(minimum) + " - " + std::to_string(maximum);
}

} // namespace Ple::Preview
