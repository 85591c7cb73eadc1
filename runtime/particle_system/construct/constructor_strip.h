#pragma once

#include "particle_system/constructor.h"
#include "particle_system/operation_factory.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// A ribbon through the particles, newest first: each particle but the newest adds the piece that
// joins its anchor (the particle prepared before it, or the emitter for the newest) to that
// particle's anchor, 5 vertices and 9 indices. The texture repeats every `tex_rep` of length.
class ConstructorStrip final : public Constructor {
public:
    static constexpr uint8_t operationTypeId() { return 8; }

    struct Data {
        const glm::quat* rotation;
        const float* size;
        const glm::vec3* color;
        const float* alpha;
        const float* texRep;
    };
    struct DynData {
        const DynData* predecessor;
        uint32_t colour;
        float halfWidth;
        glm::vec3 anchor;
        glm::vec3 side;
        float u;
        float uLength;
    };

    struct Inputs {
        const InputDesc<glm::quat>* rotation = nullptr;
        const InputDesc<float>* size = nullptr;
        const InputDesc<glm::vec3>* color = nullptr;
        const InputDesc<float>* alpha = nullptr;
        const InputDesc<float>* texRep = nullptr;
    };

    // Record: bool "has_free_rotation"; link "rotation" (quat) when set; inputs "size", "color",
    // "alpha", "tex_rep"; the mesh, render style and per-material styles.
    static ConstructorStrip* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ConstructorStrip(BlockAllocator& allocator, const Styles& styles, const Inputs& inputs);

    void initEmitterData(EmitterInst& inst) override;
    bool needsPreparePass() const override { return true; }
    void prepare(EmitterInst& inst, const glm::mat3& camera) override;
    // What reads no per-particle value is read once.
    void prepareAll(EmitterInst& inst, const glm::mat3& camera) override;
    void buildMesh(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform) override;
    void buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera,
        const TextureTransform& transform) override;
    bool worksInPlace() const override { return true; }
    uint32_t meshKind() const override { return 1; }

private:
    // The values a piece takes from the inputs besides its rotation.
    struct Look {
        float repeat;
        uint32_t colour;
        float halfWidth;
    };

    Look look(const EmitterInst& inst) const;
    void prepareWith(EmitterInst& inst, const glm::mat3& camera, const Look& look) const;

    Inputs inputs_;
};

} // namespace Ps
