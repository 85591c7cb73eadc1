#pragma once

#include <boost/random/taus88.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Ps {

class BlockAllocator;

// L'Ecuyer's taus88 with a uniform integer distribution over the whole 32-bit range. Before
// seeding every component holds 341.
class RandomGenerator {
public:
    RandomGenerator() = default;

    // Bytes that make() takes: the slot holding the generator's address and the generator.
    static uint32_t requiredSize();
    // Places the slot and a default generator in the allocator; returns the generator.
    static RandomGenerator* make(BlockAllocator& allocator);

    // Boost's taus88 seeding: each component gets v, raised above its lower bound when below it.
    void seed(uint32_t value) { engine_.seed(value); }
    // One step of the generator over [0, 0xFFFFFFFF].
    uint32_t draw() { return distribution_(engine_); }
    // Uniform over [lo, hi].
    uint32_t drawInt(uint32_t lo, uint32_t hi);
    // Uniform in [0, 1): the raw step times 2^-32, drawn again while it rounds to 1.
    float drawFloat()
    {
        for (;;) {
            const float value = static_cast<float>(static_cast<double>(engine_()) * (1.0 / 4294967296.0));
            if (value < 1.0f) {
                return value;
            }
        }
    }

    boost::random::taus88& engine() { return engine_; }

private:
    boost::random::taus88 engine_;
    boost::random::uniform_int_distribution<uint32_t> distribution_{0, 0xFFFFFFFFu};
};

// A unit vector: the first draw gives the angle around z, the second the height.
glm::vec3 randomDirection(RandomGenerator& generator);

} // namespace Ps
