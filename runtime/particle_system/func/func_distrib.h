#pragma once

#include "particle_system/block_allocator.h"
#include "particle_system/connection.h"
#include "particle_system/operation.h"
#include "particle_system/operation_factory.h"
#include "particle_system/value_type.h"

#include "serializer/loader.h"

#include <cstdint>

namespace Ps {

class EmitterBuildContext;

// A constant: an operation that is its own single output. Stands in the operation table under
// its type id and behind every unlinked input.
template <typename T>
class FuncDistrib final : public Operation, public InputDesc<T> {
public:
    static constexpr uint8_t operationTypeId() { return 39 + valueTypeIndex<T>(); }

    FuncDistrib(const T& value, BlockAllocator& allocator)
        : Operation(0, 0, 1, allocator)
        , value_(value)
    {
        addOutput(this);
    }

    const T* data(EmitterInst&) const override { return &value_; }
    bool worksInPlace() const override { return true; }
    const T& storedValue() const { return value_; }

    // Places a constant holding value in the allocator.
    static FuncDistrib* make(const T& value, BlockAllocator& allocator)
    {
        void* at = allocator.allocate(sizeof(FuncDistrib));
        return new (at) FuncDistrib(value, allocator);
    }
    // Bytes that make() takes.
    static uint32_t objectSize() { return roundUpToGranularity(sizeof(FuncDistrib)) + outputsSize(1); }

    // Record: T "value".
    static FuncDistrib* create(Sl::Loader& loader, EmitterBuildContext&, BlockAllocator& allocator)
    {
        T value{};
        loadValue(loader, value);
        return make(value, allocator);
    }
    static uint32_t measure(Sl::Loader& loader)
    {
        skipValue<T>(loader);
        return objectSize();
    }

private:
    T value_;
};

template <typename T>
using FuncDistribFactory = OperationFactoryTyped<FuncDistrib<T>>;

} // namespace Ps
