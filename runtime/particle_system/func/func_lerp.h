#pragma once

#include "particle_system/func/func_pure.h"
#include "particle_system/operation_factory.h"
#include "particle_system/value_type.h"

#include <cstdint>

namespace Ps {

// (1 - t) * from + t * to, without clamping t. Output 0 is the result.
// Record: input "from"; input "to"; input "interp" (float).
template <typename T>
class FuncLerp final : public FuncPure<FuncLerp<T>, T, T, T, float> {
public:
    static constexpr uint8_t operationTypeId() { return 45 + valueTypeIndex<T>(); }

    using FuncPure<FuncLerp<T>, T, T, T, float>::FuncPure;

    // Also for a PackedVec3 in place of a vec3 (see FuncPure).
    template <typename V>
    static V apply(const V& from, const V& to, float t)
    {
        return from * (1.0f - t) + to * t;
    }
};

template <typename T>
using FuncLerpFactory = OperationFactoryTyped<FuncLerp<T>>;

} // namespace Ps
