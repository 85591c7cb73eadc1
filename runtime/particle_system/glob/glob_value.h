/*
 * Makes values of the running emitter or system available as operation outputs. One template does
 * the work: evaluate asks its Source for the current value and stores it in the emitter's record,
 * where the output finds it by offset. Each source in the glob namespace supplies only a type, an
 * id and a static read, so a new value needs a new source and an alias, not another operation
 * class.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/output_desc.h"
#include "particle_system/system_inst.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>

namespace Ps {

class EmitterBuildContext;

// An operation that publishes one value of the running emitter or system instance: evaluate copies
// it into the output (output 0). Source provides the value type, the type id and read(inst).
template <typename Source>
class GlobValue final : public Operation {
public:
    using T = typename Source::Type;

    // The id comes from the source, so each source needs one of its own; those below use 13 to 20.
    static constexpr uint8_t operationTypeId() { return Source::typeId; }

    struct Data {
        T value;
    };

    // Record: nothing.
    static GlobValue* create(Sl::Loader&, EmitterBuildContext&, BlockAllocator& allocator)
    {
        return allocator.construct<GlobValue>(allocator);
    }
    // Counts the object and one output, which has to agree with the single addOutput call in the
    // constructor.
    static uint32_t measure(Sl::Loader&) { return roundUpToGranularity(sizeof(GlobValue)) + outputsSize(1); }

    // The record is sized from Data, and the output refers to value by its offset there, so the
    // two change together.
    explicit GlobValue(BlockAllocator& allocator)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , output_(this, offsetof(Data, value))
    {
        addOutput(&output_);
    }

    // Stores a copy, so a later change in the instance does not show in the output until the next
    // evaluate.
    void evaluate(EmitterInst& inst, float) override
    {
        inst.emitterRecord<Data>(*this).value = Source::read(inst);
    }

private:
    StaticOutputDesc<T, Data> output_;
};

namespace glob {

struct EmitterPosition {
    using Type = glm::vec3;
    static constexpr uint8_t typeId = 13;
    static Type read(const EmitterInst& inst) { return inst.position(); }
};
// The displacement of the last step divided by its length (not normalised).
struct EmitterDirection {
    using Type = glm::vec3;
    static constexpr uint8_t typeId = 14;
    static Type read(const EmitterInst& inst) { return inst.velocity(); }
};
struct EmitterRotation {
    using Type = glm::quat;
    static constexpr uint8_t typeId = 15;
    static Type read(const EmitterInst& inst) { return inst.rotation(); }
};
struct EmitterTime {
    using Type = float;
    static constexpr uint8_t typeId = 16;
    static Type read(const EmitterInst& inst) { return inst.time(); }
};
// GeneratorPeriodic and GeneratorDistance move this clock to the moment of each shot before they
// spawn, so a read during the spawn gives that moment, not the start of the step.
struct SystemTime {
    using Type = float;
    static constexpr uint8_t typeId = 17;
    static Type read(const EmitterInst& inst) { return inst.systemInst()->time(); }
};
// Converted to float like the other scalar values here; whole numbers stay exact up to 16777216.
struct ParticleCount {
    using Type = float;
    static constexpr uint8_t typeId = 18;
    static Type read(const EmitterInst& inst) { return static_cast<float>(inst.aliveCount()); }
};
// The view direction of the last geometry build.
struct CameraDirection {
    using Type = glm::vec3;
    static constexpr uint8_t typeId = 19;
    static Type read(const EmitterInst& inst) { return inst.systemInst()->cameraDirection(); }
};
struct TraveledDistance {
    using Type = float;
    static constexpr uint8_t typeId = 20;
    static Type read(const EmitterInst& inst) { return inst.traveledDistance(); }
};

} // namespace glob

using GlobEmitterPos = GlobValue<glob::EmitterPosition>;
using GlobEmitterDir = GlobValue<glob::EmitterDirection>;
using GlobEmitterRot = GlobValue<glob::EmitterRotation>;
using GlobTime = GlobValue<glob::EmitterTime>;
using GlobSystemTime = GlobValue<glob::SystemTime>;
using GlobNumParticles = GlobValue<glob::ParticleCount>;
using GlobCameraDir = GlobValue<glob::CameraDirection>;
using GlobEmitterTraveledDist = GlobValue<glob::TraveledDistance>;

using GlobEmitterPosFactory = OperationFactoryTyped<GlobEmitterPos>;
using GlobNumParticlesFactory = OperationFactoryTyped<GlobNumParticles>;

} // namespace Ps
