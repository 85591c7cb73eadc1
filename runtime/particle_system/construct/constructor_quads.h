#pragma once

#include "particle_system/constructor.h"
#include "particle_system/operation_factory.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class EmitterBuildContext;
template <typename T>
class InputDesc;

// Turns the camera basis into the quad's basis (right, up, normal). Its data (one value pointer)
// follows the constructor's own in the per-emitter record.
class ConstructorQuadsRotationOp {
public:
    ConstructorQuadsRotationOp() = default;
    ConstructorQuadsRotationOp(const ConstructorQuadsRotationOp&) = delete;
    ConstructorQuadsRotationOp& operator=(const ConstructorQuadsRotationOp&) = delete;

    static constexpr uint32_t dataSize = sizeof(const void*);
    virtual void bind(EmitterInst& inst, uint8_t* data) const = 0;
    virtual glm::mat3 basis(const EmitterInst& inst, const uint8_t* data, const glm::mat3& camera) const = 0;
    // Whether the basis depends on the particle (its input is a per-particle value).
    virtual bool perParticle(const EmitterInst& inst, const uint8_t* data) const = 0;

protected:
    ~ConstructorQuadsRotationOp() = default;
};

// Camera-facing, turned in the view plane by an angle in degrees.
class ConstructorQuadsFacedRotationOp final : public ConstructorQuadsRotationOp {
public:
    explicit ConstructorQuadsFacedRotationOp(const InputDesc<float>* angle);
    void bind(EmitterInst& inst, uint8_t* data) const override;
    glm::mat3 basis(const EmitterInst& inst, const uint8_t* data, const glm::mat3& camera) const override;
    bool perParticle(const EmitterInst& inst, const uint8_t* data) const override;
    // The basis for an angle in degrees: what basis() gives when it reads that angle.
    static glm::mat3 basisOf(float degrees, const glm::mat3& camera);
    // The angle's place as bound in the per-emitter record.
    static const float* angle(const uint8_t* data);

private:
    const InputDesc<float>* angle_;
};

// Oriented by a quaternion; the camera is ignored.
class ConstructorQuadsFreeRotationOp final : public ConstructorQuadsRotationOp {
public:
    explicit ConstructorQuadsFreeRotationOp(const InputDesc<glm::quat>* rotation);
    void bind(EmitterInst& inst, uint8_t* data) const override;
    glm::mat3 basis(const EmitterInst& inst, const uint8_t* data, const glm::mat3& camera) const override;
    bool perParticle(const EmitterInst& inst, const uint8_t* data) const override;

private:
    const InputDesc<glm::quat>* rotation_;
};

// Writes the texture coordinates of the four corners.
class ConstructorQuadsTexOp {
public:
    ConstructorQuadsTexOp() = default;
    ConstructorQuadsTexOp(const ConstructorQuadsTexOp&) = delete;
    ConstructorQuadsTexOp& operator=(const ConstructorQuadsTexOp&) = delete;

    virtual uint32_t dataSize() const = 0;
    virtual void bind(EmitterInst& inst, uint8_t* data) const = 0;
    virtual void coordinates(const EmitterInst& inst, const uint8_t* data, const TextureTransform& transform,
        glm::vec2 corners[4]) const = 0;
    // Whether the coordinates depend on the particle.
    virtual bool perParticle(const EmitterInst& inst, const uint8_t* data) const = 0;

protected:
    ~ConstructorQuadsTexOp() = default;
};

// The whole texture on every quad.
class ConstructorQuadsRectTexOp final : public ConstructorQuadsTexOp {
public:
    uint32_t dataSize() const override { return 0; }
    void bind(EmitterInst& inst, uint8_t* data) const override;
    void coordinates(const EmitterInst& inst, const uint8_t* data, const TextureTransform& transform,
        glm::vec2 corners[4]) const override;
    bool perParticle(const EmitterInst& inst, const uint8_t* data) const override;
};

// One cell of a grid of frames, counted left to right from the top row; the integer part of the
// index selects it, clamped into the grid.
class ConstructorQuadsGridTexOp final : public ConstructorQuadsTexOp {
public:
    ConstructorQuadsGridTexOp(uint8_t columns, uint8_t rows, const InputDesc<float>* index);
    uint32_t dataSize() const override { return sizeof(const float*); }
    void bind(EmitterInst& inst, uint8_t* data) const override;
    void coordinates(const EmitterInst& inst, const uint8_t* data, const TextureTransform& transform,
        glm::vec2 corners[4]) const override;
    bool perParticle(const EmitterInst& inst, const uint8_t* data) const override;

private:
    uint32_t columns_;
    uint32_t cells_;
    float columnWidth_;
    float rowHeight_;
    const InputDesc<float>* index_;
};

// One quad (4 vertices, 6 indices) per particle: anchored at `origin` (in units of its size,
// (0, 0) = lower left corner on the particle), `size` wide and high, coloured and textured.
class ConstructorQuads final : public Constructor {
public:
    static constexpr uint8_t operationTypeId() { return 7; }

    struct Data {
        const glm::vec2* origin;
        const float* size;
        const glm::vec2* size2;
        const glm::vec3* color;
        const float* alpha;
    };

    struct Inputs {
        const InputDesc<glm::vec2>* origin = nullptr;
        const InputDesc<float>* size = nullptr;
        const InputDesc<glm::vec2>* size2 = nullptr;
        const InputDesc<glm::vec3>* color = nullptr;
        const InputDesc<float>* alpha = nullptr;
    };

    // Record: input "origin"; uint8 "rotation_op"; "rotation" (an input of degrees when
    // rotation_op is 0, else a link to a quat); uint8 "size_type" (1 float, else vec2); input
    // "size"; input "color"; input "alpha"; the mesh, render style and per-material styles;
    // uint8 "tex_op"; when tex_op is not 0: uint8 columns, uint8 rows (both at least 1) and a
    // link to the frame index.
    static ConstructorQuads* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator);
    static uint32_t measure(Sl::Loader& loader);

    ConstructorQuads(BlockAllocator& allocator, const Styles& styles, const Inputs& inputs,
        const ConstructorQuadsRotationOp* rotation, const ConstructorQuadsTexOp* texture);

    void initEmitterData(EmitterInst& inst) override;
    void buildMesh(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform) override;
    uint32_t meshKind() const override { return 0; }
    // The quads of a whole order array; what does not depend on the particle is worked out once.
    void buildMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const TextureTransform& transform) override;
    bool worksInPlace() const override { return true; }

private:
    // The quad's anchor in units of its size, its scaled sides and its normal.
    struct Shape {
        glm::vec2 origin;
        glm::vec3 right;
        glm::vec3 up;
        glm::vec3 normal;
    };

    static uint32_t dataSize(const ConstructorQuadsTexOp& texture);
    Shape shape(const EmitterInst& inst, const glm::mat3& camera) const;
    uint32_t colour(const EmitterInst& inst) const;
    void textureCorners(const EmitterInst& inst, const TextureTransform& transform, glm::vec2 corners[4]) const;
    static void write(Mesh& mesh, const glm::vec3& p, const Shape& shape, uint32_t colour, const glm::vec2 texture[4]);
    // Camera-facing quads whose angle alone is per particle, read straight from the slots.
    void buildFacedMeshes(EmitterInst& inst, Mesh& mesh, const glm::mat3& camera, const glm::vec2 texture[4],
        uint32_t colour) const;

    Inputs inputs_;
    const ConstructorQuadsRotationOp* rotation_;
    const ConstructorQuadsTexOp* texture_;
};

using ConstructorQuadsFactory = OperationFactoryTyped<ConstructorQuads>;

} // namespace Ps
