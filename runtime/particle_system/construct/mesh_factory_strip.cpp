/*
 * Supplies a shape of three triangles without normals to the shared per-particle factory and tags
 * the result with its mesh kind.
 */
#include "particle_system/construct/mesh_factory_strip.h"

#include "particle_system/block_allocator.h"

namespace Ps {

namespace {
// The first two triangles cover vertices 0 to 3; the third joins vertex 4 along edge 0-3, with the
// same winding.
constexpr uint32_t stripIndices[9] = {0, 1, 3, 3, 1, 2, 0, 3, 4};
constexpr MeshFactoryPerParticle::Shape stripShape{5, 9, stripIndices, false};
} // namespace

MeshFactoryStrip::MeshFactoryStrip(Sl::Loader& loader, uint32_t maxParticles)
    : MeshFactoryPerParticle(loader, maxParticles, stripShape)
{
    setKind(meshKind);
}

MeshFactoryStrip* MeshFactoryStrip::create(Sl::Loader& loader, uint32_t maxParticles, BlockAllocator& allocator)
{
    return allocator.construct<MeshFactoryStrip>(loader, maxParticles);
}

uint32_t MeshFactoryStrip::measure(Sl::Loader& loader)
{
    return measureFlags(loader) + roundUpToGranularity(sizeof(MeshFactoryStrip));
}

} // namespace Ps
