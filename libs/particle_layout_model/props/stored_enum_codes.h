#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include "particle_system/enums.h"
#include "particle_system/func/rotation_math.h"

#include <cstdint>
#include <type_traits>

namespace Plm {

// The codes an enumeration property may hold in stored data. Every enumeration that a property
// stores declares its codes by a specialisation beside the enumeration; a load refuses a code
// outside them, so that the model never takes a value the runtime refuses. Enumerations whose
// every code above the last one means the last one fold such codes into it.
template <typename T>
struct StoredEnumCodes;

// The base of the specialisations: the codes of First to Last.
template <auto First, auto Last, bool FoldAbove = false>
struct EnumCodes {
    static_assert(std::is_same_v<decltype(First), decltype(Last)> && std::is_enum_v<decltype(First)>);
    static constexpr uint8_t first = static_cast<uint8_t>(First);
    static constexpr uint8_t last = static_cast<uint8_t>(Last);
    static constexpr bool foldAbove = FoldAbove;
};

template <>
struct StoredEnumCodes<EnumConnectorType> : EnumCodes<EnumConnectorType::Float, EnumConnectorType::Quat> {};
template <>
struct StoredEnumCodes<Ps::EnumMaterial> : EnumCodes<Ps::EnumMaterial::Normal, Ps::EnumMaterial::Multiply> {};
template <>
struct StoredEnumCodes<Ps::EnumSystemSeedType> : EnumCodes<Ps::EnumSystemSeedType::Fixed, Ps::EnumSystemSeedType::Random> {};
template <>
struct StoredEnumCodes<Ps::EnumConstructorQuadsRotationOp>
    : EnumCodes<Ps::EnumConstructorQuadsRotationOp::Faced, Ps::EnumConstructorQuadsRotationOp::Free> {};
template <>
struct StoredEnumCodes<Ps::EnumConstructorQuadsTexOp>
    : EnumCodes<Ps::EnumConstructorQuadsTexOp::WholeTexture, Ps::EnumConstructorQuadsTexOp::Grid> {};
template <>
struct StoredEnumCodes<Ps::EnumRotationFromAxesType>
    : EnumCodes<Ps::EnumRotationFromAxesType::XY, Ps::EnumRotationFromAxesType::ZY> {};

} // namespace Plm
