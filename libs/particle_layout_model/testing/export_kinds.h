#pragma once

#include "particle_layout_model/props/enum_connector_type.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Plm {
class BlockFuncExpression;
} // namespace Plm

namespace PlmTest {

// The saved names of the block kinds whose export a target answers, in the order of the checks.
std::span<const char* const> exportKindNames();

// An expression block with the formula over the named inputs of the types.
std::unique_ptr<Plm::BlockFuncExpression> expressionBlock(
    const char* text, const std::vector<std::pair<const char*, Plm::EnumConnectorType>>& inputs);

} // namespace PlmTest
