/*
 * Supplies the shape of two triangles per particle to the shared per-particle factory and tags the
 * result with its mesh kind.
 */
#include "particle_system/construct/mesh_factory_quads.h"

#include "particle_system/block_allocator.h"

namespace Ps {

namespace {
// Both triangles share the edge between vertices 1 and 3 and wind the same way.
constexpr uint32_t quadIndices[6] = {0, 3, 1, 1, 3, 2};
constexpr MeshFactoryPerParticle::Shape quadShape{4, 6, quadIndices, true};
} // namespace

MeshFactoryQuads::MeshFactoryQuads(Sl::Loader& loader, uint32_t maxParticles)
    : MeshFactoryPerParticle(loader, maxParticles, quadShape)
{
    setKind(meshKind);
}

MeshFactoryQuads* MeshFactoryQuads::create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator)
{
    return allocator.construct<MeshFactoryQuads>(loader, maxParticles);
}

uint32_t MeshFactoryQuads::measure(Sl::Loader& loader)
{
    return measureFlags(loader) + roundUpToGranularity(sizeof(MeshFactoryQuads));
}

} // namespace Ps
