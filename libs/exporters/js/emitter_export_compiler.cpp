#include "exporters/js/emitter_export_compiler.h"

#include "exporters/js/expression_converter.h"
#include "exporters/js/system_export_compiler.h"

#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/export/expression_type_conversion.h"

#include <optional>
#include <vector>

namespace Plm::Js::V1_0 {

EmitterExportCompiler::EmitterExportCompiler(SystemExportCompiler& systemCompiler, Emitter& emitter)
    : EmitterExportCompilerOld(systemCompiler, emitter)
{
}

EmitterExportCompiler::~EmitterExportCompiler() = default;

bool EmitterExportCompiler::checkConstructStrip(const BlockConstructStrip&)
{
    return false;
}

bool EmitterExportCompiler::checkFuncExpression(const BlockFuncExpression& block)
{
    if (!EmitterExportCompilerOld::checkFuncExpression(block)) {
        return false;
    }
    std::vector<ExpressionConverter::Input> inputs;
    inputs.reserve(block.numInputs() + 1);
    for (unsigned int i = 0; i < block.numInputs(); ++i) {
        inputs.push_back({block.inputName(i), connectorTypeToExprType(block.inputType(i)), block.inputName(i)});
    }
    // The frame's time step comes last, so that a block input of that name hides it.
    inputs.push_back({"dt", Ps::ExpressionValueType::Float, "dt"});
    const std::optional<ExpressionConverter::Result> result = ExpressionConverter::convert(block.expression(), inputs);
    return result && exprTypeToConnectorType(result->type) == block.outputType();
}

} // namespace Plm::Js::V1_0
