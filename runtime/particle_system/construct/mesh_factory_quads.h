#pragma once

#include "particle_system/construct/mesh_factory_per_particle.h"

namespace Ps {

class BlockAllocator;

// Four vertices of 36 bytes (position, normal, colour, texture coordinates) and six indices
// (b, b+3, b+1, b+1, b+3, b+2) per particle.
class MeshFactoryQuads final : public MeshFactoryPerParticle {
public:
    static constexpr uint32_t meshKind = 0;

    MeshFactoryQuads(Sl::Loader& loader, uint32_t maxParticles);

    static MeshFactoryQuads* create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);
};

} // namespace Ps
