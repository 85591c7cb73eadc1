/*
 * Builds meshes whose index buffer repeats one shape's pattern for each particle up to the
 * capacity. One layout, derived from shape and capacity, gives both the announced size and the
 * constructed mesh.
 */
#include "particle_system/construct/mesh_factory_per_particle.h"

#include "serializer/exceptions.h"
#include "serializer/loader.h"

namespace Ps {

MeshFactoryPerParticle::MeshFactoryPerParticle(Sl::Loader& loader, uint32_t maxParticles, const Shape& shape)
    : shape_(shape)
    , maxParticles_(maxParticles)
{
    bool normals = false;
    bool colours = false;
    loader.readBool(&normals);
    loader.readBool(&colours);
    // Dividing the 32-bit limit keeps the test itself from overflowing; a larger particle count
    // would wrap indexCapacity in layout().
    if (normals != shape.normals || !colours
        || maxParticles > 0xFFFFFFFFu / shape.indicesPerParticle) {
        throw Sl::CorruptedDataException();
    }
    setSize(Mesh::requiredSize(layout()));
}

void MeshFactoryPerParticle::limitParticleCapacity(uint32_t particles)
{
    // Capacity can only shrink here, so the constructor's overflow check still holds.
    if (particles < maxParticles_) {
        maxParticles_ = particles;
        setSize(Mesh::requiredSize(layout()));
    }
}

uint32_t MeshFactoryPerParticle::measureFlags(Sl::Loader& loader)
{
    // Consumes the same two flags the constructor reads; they need no storage.
    loader.skipBool();
    loader.skipBool();
    return 0;
}

Mesh::Layout MeshFactoryPerParticle::layout() const
{
    Mesh::Layout layout;
    layout.vertexCapacity = maxParticles_ * shape_.verticesPerParticle;
    layout.positionComponents = 3;
    layout.extra = shape_.normals;
    layout.colour = true;
    layout.attributeSizes = textureSizes_;
    layout.attributeCount = 1;
    layout.indexCapacity = maxParticles_ * shape_.indicesPerParticle;
    return layout;
}

Mesh* MeshFactoryPerParticle::build(void* at) const
{
    Mesh* mesh = Mesh::constructAt(at, layout());
    uint32_t* index = mesh->indices();
    for (uint32_t p = 0; p < maxParticles_; ++p) {
        // With 4 vertices per particle, particle 2 has base 8, so pattern entry 3 becomes index
        // 11.
        const uint32_t base = p * shape_.verticesPerParticle;
        for (uint32_t i = 0; i < shape_.indicesPerParticle; ++i) {
            *index++ = base + shape_.indexPattern[i];
        }
    }
    return mesh;
}

} // namespace Ps
