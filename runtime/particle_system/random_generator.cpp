/*
 * Places a taus88 generator in a block allocator behind a slot holding its address, and turns its
 * draws into ranged integers and unit vectors.
 */
#include "particle_system/random_generator.h"

#include "particle_system/block_allocator.h"

#include <cmath>

namespace Ps {

uint32_t RandomGenerator::requiredSize()
{
    return roundUpToGranularity(sizeof(RandomGenerator*)) + roundUpToGranularity(sizeof(RandomGenerator));
}

RandomGenerator* RandomGenerator::make(BlockAllocator& allocator)
{
    auto** slot = static_cast<RandomGenerator**>(allocator.allocate(sizeof(RandomGenerator*)));
    *slot = allocator.construct<RandomGenerator>();
    return *slot;
}

uint32_t RandomGenerator::drawInt(uint32_t lo, uint32_t hi)
{
    return boost::random::uniform_int_distribution<uint32_t>(lo, hi)(engine_);
}

glm::vec3 randomDirection(RandomGenerator& generator)
{
    const float angle = generator.drawFloat() * 2.0f * 3.1415927f;
    const float z = 2.0f * generator.drawFloat() - 1.0f;
    // A height uniform on [-1, 1) spreads directions evenly over the sphere; r is the circle's
    // radius there, 0.8 for z = 0.6.
    const float r = std::sqrt(1.0f - z * z);
    return {std::cos(angle) * r, std::sin(angle) * r, z};
}

} // namespace Ps
