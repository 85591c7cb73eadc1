#pragma once

#include "particle_system/connection.h"
#include "particle_system/emitter_inst.h"
#include "particle_system/operation.h"

#include <cstdint>

namespace Ps {

// An output kept in the per-emitter record (`Data`) of its operation, at a byte offset.
template <typename T, typename Data>
class StaticOutputDesc final : public InputDesc<T> {
public:
    StaticOutputDesc(const Operation* operation, uint32_t offset)
        : operation_(operation)
        , offset_(offset)
    {
    }

    const T* data(EmitterInst& inst) const override
    {
        return reinterpret_cast<const T*>(inst.emitterData(*operation_) + offset_);
    }

private:
    const Operation* operation_;
    uint32_t offset_;
};

// An output kept in the per-particle record (`DynData`) of its operation: the value of the
// particle being evaluated.
template <typename T, typename DynData>
class DynamicOutputDesc final : public InputDesc<T> {
public:
    DynamicOutputDesc(const Operation* operation, uint32_t offset)
        : operation_(operation)
        , offset_(offset)
    {
    }

    const T* data(EmitterInst& inst) const override
    {
        return reinterpret_cast<const T*>(inst.particleData(*operation_) + offset_);
    }

private:
    const Operation* operation_;
    uint32_t offset_;
};

} // namespace Ps
