#pragma once

// How the text targets check an expression block: its formula over its inputs and the frame's
// time step must convert to the block's output type.

#include "exporters/expression/expression_types.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/export/expression_type_conversion.h"

#include <optional>
#include <vector>

namespace Plm::Expression {

// The block's inputs in block order, each written as its name, then "dt" (float), the frame's
// time step, which a block input of that name hides.
inline std::vector<ExprInput> blockInputs(const BlockFuncExpression& block)
{
    std::vector<ExprInput> inputs;
    inputs.reserve(block.numInputs() + 1);
    for (unsigned int i = 0; i < block.numInputs(); ++i) {
        inputs.push_back({block.inputName(i), connectorTypeToExprType(block.inputType(i)), block.inputName(i)});
    }
    inputs.push_back({"dt", Ps::ExpressionValueType::Float, "dt"});
    return inputs;
}

// Whether the converter turns the block's formula into text of the block's output type.
template <class Converter>
bool convertsToOutputType(const BlockFuncExpression& block)
{
    const std::optional<typename Converter::Result> result = Converter::convert(block.expression(), blockInputs(block));
    return result && exprTypeToConnectorType(result->type) == block.outputType();
}

} // namespace Plm::Expression
