/*
 * Builds the whole set on the heap, passing the fixed point size to pointsDebug.
 */
#include "preview/render/particle_materials.h"

namespace Ple::Preview {

ParticleMaterials::ParticleMaterials()
    : pointsDebug(PointsSize)
{
}

std::unique_ptr<ParticleMaterials> initParticleMaterials()
{
    return std::make_unique<ParticleMaterials>();
}

} // namespace Ple::Preview
