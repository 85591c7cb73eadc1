#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include "particle_system/expression/expression_types.h"

namespace Plm {

// The runtime's expression value type of a connector type, and back; the codes are equal.
constexpr Ps::ExpressionValueType connectorTypeToExprType(EnumConnectorType type)
{
    return static_cast<Ps::ExpressionValueType>(static_cast<int32_t>(type));
}

constexpr EnumConnectorType exprTypeToConnectorType(Ps::ExpressionValueType type)
{
    return static_cast<EnumConnectorType>(static_cast<int32_t>(type));
}

} // namespace Plm
