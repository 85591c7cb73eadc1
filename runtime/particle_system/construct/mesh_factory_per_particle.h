#pragma once

#include "particle_system/mesh.h"
#include "particle_system/mesh_factory.h"

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

// A mesh with a fixed piece of geometry per particle: position, optional normal, colour and one
// set of two texture coordinates per vertex, and the same index pattern repeated per particle.
class MeshFactoryPerParticle : public MeshFactory {
public:
    struct Shape {
        uint32_t verticesPerParticle;
        uint32_t indicesPerParticle;
        const uint32_t* indexPattern;
        bool normals;
    };

    Mesh* build(void* at) const override;
    uint32_t particleCapacity() const override { return maxParticles_; }
    void limitParticleCapacity(uint32_t particles) override;

    uint32_t maxParticles() const { return maxParticles_; }

protected:
    // Reads "has_normals" and "has_colors"; throws Sl::CorruptedDataException unless they give
    // the layout that the shape's constructor writes.
    MeshFactoryPerParticle(Sl::Loader& loader, uint32_t maxParticles, const Shape& shape);
    ~MeshFactoryPerParticle() = default;

    static uint32_t measureFlags(Sl::Loader& loader);

private:
    Mesh::Layout layout() const;

    Shape shape_;
    uint32_t maxParticles_;
    uint8_t textureSizes_[1] = {2};
};

} // namespace Ps
