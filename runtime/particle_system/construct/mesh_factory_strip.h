#pragma once

#include "particle_system/construct/mesh_factory_per_particle.h"

namespace Ps {

class BlockAllocator;

// Five vertices of 24 bytes (position, colour, texture coordinates) and nine indices
// (b, b+1, b+3, b+3, b+1, b+2, b, b+3, b+4) per particle.
class MeshFactoryStrip final : public MeshFactoryPerParticle {
public:
    static constexpr uint32_t meshKind = 1;

    MeshFactoryStrip(Sl::Loader& loader, uint32_t maxParticles);

    static MeshFactoryStrip* create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);
};

} // namespace Ps
