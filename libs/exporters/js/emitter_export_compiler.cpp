/*
 * Narrows the framework's emitter checks to what JavaScript can express, by refusing strip
 * constructors outright and by trying each expression formula on the JavaScript converter.
 */
#include "exporters/js/emitter_export_compiler.h"

#include "exporters/js/expression_converter.h"
#include "exporters/js/system_export_compiler.h"

#include "exporters/expression/block_formula.h"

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
    // The framework's check comes first and its refusal is final, so the converter is tried only
    // on blocks that already passed it.
    if (!EmitterExportCompilerOld::checkFuncExpression(block)) {
        return false;
    }
    return Expression::convertsToOutputType<ExpressionConverter>(block);
}

} // namespace Plm::Js::V1_0
