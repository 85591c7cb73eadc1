#pragma once

#include "particle_system/render_types.h"

#include <boost/optional.hpp>
#include <glm/vec2.hpp>

#include <cstdint>

namespace Sl {
class Loader;
}

namespace Ps {

class BlockAllocator;
class Emitter;
class MeshFactory;
class OperationRegistry;

// A loaded effect: the immutable description that any number of running instances share. Lives
// at the end of its system block.
class System {
public:
    struct Description {
        const OperationRegistry* registry = nullptr;
        uint32_t materialCount = 0;
        const uint32_t* materials = nullptr;
        uint32_t textureCount = 0;
        const char* const* textureNames = nullptr;
        TextureTransform* textureTransforms = nullptr;
        uint32_t renderStyleCount = 0;
        const RenderStyle* renderStyles = nullptr;
        uint32_t meshCount = 0;
        MeshFactory* const* meshFactories = nullptr;
        uint32_t emitterCount = 0;
        Emitter* const* emitters = nullptr;
        uint32_t renderCallCapacity = 0;
        boost::optional<float> fixedStep;
        boost::optional<uint32_t> seed;
        float presimTime = 0.0f;
        float presimStep = 0.0f;
        bool globalDepthSort = false;
    };

    // Binds every emitter to the system.
    explicit System(const Description& description);

    System(const System&) = delete;
    System& operator=(const System&) = delete;

    const OperationRegistry* registry() const { return d_.registry; }
    uint32_t materialCount() const { return d_.materialCount; }
    // Blending mode of material i (as the effect numbers it: 0 normal, 1 add, 2 multiply).
    uint32_t material(uint32_t i) const { return d_.materials[i]; }
    uint32_t textureCount() const { return d_.textureCount; }
    const char* textureName(uint32_t i) const { return d_.textureNames[i]; }
    // Texture transform i; (1, 0), (0, 1), (0, 0) until the host replaces it.
    const TextureTransform& textureTransform(uint32_t i) const { return d_.textureTransforms[i]; }
    void setTextureTransform(uint32_t i, const glm::vec2& u, const glm::vec2& v, const glm::vec2& offset);
    uint32_t renderStyleCount() const { return d_.renderStyleCount; }
    const RenderStyle& renderStyle(uint32_t i) const { return d_.renderStyles[i]; }
    uint32_t meshCount() const { return d_.meshCount; }
    const MeshFactory* meshFactory(uint32_t i) const { return d_.meshFactories[i]; }
    uint32_t emitterCount() const { return d_.emitterCount; }
    const Emitter* emitter(uint32_t i) const { return d_.emitters[i]; }
    // Position of the emitter in the table, or emitterCount when it belongs to another system.
    uint32_t indexOfEmitter(const Emitter* emitter) const;
    uint32_t renderCallCapacity() const { return d_.renderCallCapacity; }
    // The step length when the effect runs at a fixed rate (only for a positive, finite rate).
    const boost::optional<float>& fixedTimeStep() const { return d_.fixedStep; }
    // The seed of every instance when fixed; else each instance draws one from the registry.
    const boost::optional<uint32_t>& seed() const { return d_.seed; }
    float presimTime() const { return d_.presimTime; }
    // 1 / presimulation rate; +infinity (no presimulation) for a rate that is not positive.
    float presimStep() const { return d_.presimStep; }
    bool globalDepthSort() const { return d_.globalDepthSort; }
    // Steps the presimulation of an instance runs in exact arithmetic (float sums may add one;
    // a step too short to count against the time ends it early). For an effect at a fixed rate
    // it includes the steps in which the first update simulates the time the presimulation
    // leaves carried.
    uint64_t presimStepCount() const;

    // Bytes an instance lays out behind its object.
    uint64_t instanceDataSize() const;
    // Bytes of an instance block: the data and the instance object.
    uint64_t instanceBlockSize() const;

private:
    Description d_;
};

// Bytes that loadSystem allocates for the system stream at the loader's position.
uint32_t loadSystemMeasure(Sl::Loader& loader, const OperationRegistry& registry);
// Reads the system stream into the allocator; the System is the last object placed. The
// render-call capacity and the particle capacity of every mesh are lowered to what the emitters
// can produce in one frame: a larger stored count would only size memory nothing uses.
System* loadSystem(Sl::Loader& loader, const OperationRegistry& registry, BlockAllocator& allocator);

} // namespace Ps
