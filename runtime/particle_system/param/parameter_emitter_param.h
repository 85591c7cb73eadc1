/*
 * Copies a value of the parent emitter into a GlobParam of the emitter instance attached to the
 * current particle. Loading resolves the target operation in the other emitter's description, and
 * validate confirms that the chosen connected emitter is that same emitter. At run time the input
 * is bound once per emitter instance, while the address of the target value is found at a
 * particle's first evaluation and kept in its record. Each evaluation then writes through that
 * address.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/emitter.h"
#include "particle_system/emitter_build_context.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/param/glob_param.h"
#include "particle_system/value_type.h"

#include "serializer/exceptions.h"

#include <cstdint>

namespace Ps {

// Sets a global parameter of the emitter instance attached to the current particle, so that a
// parent drives its children. The target is looked up once per particle.
template <typename T>
class ParameterEmitterParam final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 31 + valueTypeIndex<T>(); }

    struct Data {
        const T* input;
    };
    // Kept per particle because each particle has its own attached instance, and so its own copy
    // of the target value.
    struct DynData {
        T* target;
    };

    // Record: link "input"; uint8 "glob_param_emitter_index" (an earlier emitter);
    // uint8 "glob_param_op_index" (its GlobParam<T>); uint8 "conn_emitter_index".
    static ParameterEmitterParam* create(Sl::Loader& loader, EmitterBuildContext& context, BlockAllocator& allocator)
    {
        const InputDesc<T>* input = context.readConnection<T>(loader);
        uint8_t emitterIndex = 0;
        uint8_t operationIndex = 0;
        uint8_t connected = 0;
        loader.readUInt8(&emitterIndex);
        loader.readUInt8(&operationIndex);
        loader.readUInt8(&connected);
        const Emitter& emitter = context.emitter(emitterIndex);
        // The target is an operation in the description, not a value; evaluate uses it to find the
        // record within a particular child instance.
        const GlobParam<T>& target = context.emitterContext(emitterIndex).template operationOf<GlobParam<T>>(operationIndex);
        return allocator.construct<ParameterEmitterParam>(allocator, input, &emitter, &target, connected);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // The link adds no bytes to the result, as readConnection is not given the allocator; only
        // the three index bytes remain to be skipped.
        EmitterBuildContext::skipConnection(loader);
        loader.skipUInt8();
        loader.skipUInt8();
        loader.skipUInt8();
        return roundUpToGranularity(sizeof(ParameterEmitterParam));
    }

    ParameterEmitterParam(BlockAllocator& allocator, const InputDesc<T>* input, const Emitter* targetEmitter,
        const GlobParam<T>* target, uint32_t connected)
        : Operation(roundUpToGranularity(sizeof(Data)), particleRecordSize(sizeof(DynData)), 0, allocator)
        , input_(input)
        , targetEmitter_(targetEmitter)
        , target_(target)
        , connected_(connected)
    {
    }

    // The attached emitter must be the one whose parameter is set.
    void validate(const Emitter& emitter) const override
    {
        // The count is compared first, so that connected() is never called with an index out of
        // range. The second test matters because target_ can only locate a record in an instance
        // of the emitter it belongs to.
        if (connected_ >= emitter.connectedCount() || emitter.connected(connected_).emitter != targetEmitter_) {
            throw Sl::CorruptedDataException();
        }
    }

    bool needsParticle() const override { return true; }
    void initEmitterData(EmitterInst& inst) override
    {
        inst.emitterRecord<Data>(*this).input = input_->data(inst);
    }
    // Null marks a target not yet looked up. Without this reset, evaluate would take whatever the
    // record holds for an address and write there.
    void initParticleData(EmitterInst& inst) override { dynData(inst).target = nullptr; }
    bool initsParticles() const override { return true; }
    void evaluate(EmitterInst& inst, float) override
    {
        // A reference to the pointer, so that the address found below is stored in the particle's
        // record for later evaluations.
        T*& target = dynData(inst).target;
        if (target == nullptr) {
            // The attached instance must be in place before the first evaluation, and must stay at
            // that address while the particle lives, as the lookup is not repeated.
            EmitterInst& child = *inst.currentParticle()->child(connected_);
            // Reads the start of the target's record as a T, which holds because value is the
            // first field of GlobParam's Data.
            target = &child.emitterRecord<T>(*target_);
        }
        *target = *inst.emitterRecord<Data>(*this).input;
    }

private:
    DynData& dynData(EmitterInst& inst) const { return inst.particleRecord<DynData>(*this); }

    const InputDesc<T>* input_;
    // Needed only by validate, to compare with the connected emitter.
    const Emitter* targetEmitter_;
    const GlobParam<T>* target_;
    uint32_t connected_;
};

template <typename T>
using ParameterEmitterParamFactory = OperationFactoryTyped<ParameterEmitterParam<T>>;

} // namespace Ps
