#pragma once

#include "particle_system/operation.h"

#include <glm/mat3x3.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class Mesh;
struct TextureTransform;

// Turns the current particle into triangles of one mesh of the system instance. The camera
// basis holds the columns right, up and view direction.
class Constructor : public Operation {
public:
    // The stored tail of every constructor record: mesh index, render style and the render
    // style per material index used when a parent propagates its blending.
    struct Styles {
        uint32_t meshIndex = 0;
        uint32_t renderStyle = 0;
        const uint32_t* materialStyles = nullptr;
        uint32_t materialStyleCount = 0;
    };
    static Styles readStyles(Sl::Loader& loader, BlockAllocator& allocator);
    static uint32_t measureStyles(Sl::Loader& loader);

    Constructor(const Styles& styles, uint32_t emitterDataSize, uint32_t particleDataSize,
        BlockAllocator& allocator);

    virtual bool needsPreparePass() const;
    // Runs for every particle, newest first, before any buildMesh of the build.
    virtual void prepare(EmitterInst& inst, const glm::mat3& camera);
    // prepare for every particle of the alive list, newest first, evaluated in place, when
    // nothing is evaluated between the particles (the emitter works in place and its construct
    // chain is empty); the base calls prepare per particle.
    virtual void prepareAll(EmitterInst& inst, const glm::mat3& camera);
    // Appends the current particle's geometry to the mesh; writes nothing when the mesh is full.
    virtual void buildMesh(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera,
        const TextureTransform& transform) = 0;
    // buildMesh for every particle of the instance's order array, in that order, evaluated in
    // place, when nothing is evaluated between the particles (the emitter works in place and its
    // construct chain is empty or ran in the preparation pass); the base calls buildMesh per
    // particle.
    virtual void buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform);
    // Kind of the mesh factory whose vertex layout buildMesh writes (0 quads, 1 strip).
    virtual uint32_t meshKind() const = 0;

    uint32_t meshIndex() const { return meshIndex_; }
    uint32_t renderStyle() const { return renderStyle_; }
    void setMaterialStyles(const uint32_t* styles, uint32_t count);
    uint32_t materialStyleCount() const { return materialStyleCount_; }
    uint32_t materialStyle(uint32_t i) const { return materialStyles_[i]; }
    // The style for a propagated material; the constructor's own style when the table has none.
    uint32_t renderStyleForMaterial(uint32_t material) const
    {
        return material < materialStyleCount_ ? materialStyles_[material] : renderStyle_;
    }

protected:
    ~Constructor() = default;

private:
    uint32_t meshIndex_;
    uint32_t renderStyle_;
    const uint32_t* materialStyles_ = nullptr;
    uint32_t materialStyleCount_ = 0;
};

} // namespace Ps
