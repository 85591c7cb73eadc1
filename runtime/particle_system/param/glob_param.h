/*
 * Holds one value per emitter instance in the instance's emitter record, while the operation
 * itself holds only the loaded default. Starting an instance copies the default into the record,
 * and readers reach the record through output 0. A parent emitter may overwrite the value there,
 * which leaves the default unchanged for the next start.
 */
#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/output_desc.h"
#include "particle_system/value_type.h"

#include <cstddef>
#include <cstdint>

namespace Ps {

class EmitterBuildContext;

// A per-instance value that starts at its stored default whenever the instance (re)starts; a
// parent's ParameterEmitterParam may write it. Output 0 is the value.
template <typename T>
class GlobParam final : public Operation {
public:
    static constexpr uint8_t operationTypeId() { return 9 + valueTypeIndex<T>(); }

    // ParameterEmitterParam addresses this record directly as a T, so value must stay the first
    // field.
    struct Data {
        T value;
    };

    // Record: T "default_value".
    static GlobParam* create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
    {
        T value{};
        loadValue(loader, value);
        return allocator.construct<GlobParam>(allocator, value);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        // Moves the loader past the same value that create reads, so that the next record is read
        // from the right place.
        skipValue<T>(loader);
        return roundUpToGranularity(sizeof(GlobParam)) + outputsSize(1);
    }

    // The second size is 0 because nothing is kept per particle.
    GlobParam(BlockAllocator& allocator, const T& defaultValue)
        : Operation(roundUpToGranularity(sizeof(Data)), 0, 1, allocator)
        , defaultValue_(defaultValue)
        , output_(this, offsetof(Data, value))
    {
        addOutput(&output_);
    }

    void initEmitterData(EmitterInst& inst) override
    {
        inst.emitterRecord<Data>(*this).value = defaultValue_;
    }

    bool worksInPlace() const override { return true; }
    const T& defaultValue() const { return defaultValue_; }

private:
    T defaultValue_;
    StaticOutputDesc<T, Data> output_;
};

template <typename T>
using GlobParamFactory = OperationFactoryTyped<GlobParam<T>>;

} // namespace Ps
