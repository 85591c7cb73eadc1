#pragma once

#include "particle_system/func/func_pure.h"
#include "particle_system/operation_factory.h"
#include "particle_system/value_type.h"

#include <glm/geometric.hpp>

#include <cstdint>

namespace Ps {

// A vector of the given length pointing from `from` to `to` (against it for a negative length);
// the zero vector when the two points coincide. Output 0 is the result.
// Record: input "from"; input "to"; input "length" (float).
template <typename T>
class FuncDirection final : public FuncPure<FuncDirection<T>, T, T, T, float> {
public:
    static constexpr uint8_t operationTypeId() { return 43 + valueTypeIndex<T>() - 1; }

    using FuncPure<FuncDirection<T>, T, T, T, float>::FuncPure;

    static T apply(const T& from, const T& to, float length)
    {
        const T difference = to - from;
        const float distance = glm::length(difference);
        return distance > 0.0f ? difference * (1.0f / distance) * length : T(0.0f);
    }
};

template <typename T>
using FuncDirectionFactory = OperationFactoryTyped<FuncDirection<T>>;

} // namespace Ps
