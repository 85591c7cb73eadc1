/*
 * Decides, for each C# format version, which blocks of an emitter can be exported. The four
 * generator checks differ only in the error code they pass on to one shared helper, where the
 * version is settled at compile time. Expression blocks go through the base class check and then a
 * trial conversion, and strip constructors get a fixed answer.
 */
#include "exporters/cs/emitter_export_compiler.h"

#include "exporters/cs/expression_converter.h"
#include "exporters/expression/block_formula.h"

#include "particle_layout_model/blocks/gen/block_gen_approx_distance.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_manual.h"
#include "particle_layout_model/blocks/gen/block_gen_approx_rate.h"
#include "particle_layout_model/blocks/gen/block_gen_even_periodic.h"
#include "particle_layout_model/emitter/emitter.h"

namespace Plm::Cs {

template <FormatVersion Version>
BasicEmitterExportCompiler<Version>::~BasicEmitterExportCompiler() = default;

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkGenerator([[maybe_unused]] CSharpGeneratorCode code,
                                                         [[maybe_unused]] const Block& block)
{
    // Only the branch for the instantiated version is compiled, and the accepting one reads
    // neither parameter, hence the maybe_unused marks. A further FormatVersion value would land in
    // the else branch and accept all four generators.
    if constexpr (Version == FormatVersion::V1_0) {
        addError(validationError(code, emitter().id(), block.id()));
        addInvalidBlock(block);
        return false;
    } else {
        return true;
    }
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkGenApproxManual(const BlockGenApproxManual& block)
{
    return checkGenerator(CSharpGeneratorCode::ApproxManual, block);
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkGenEvenPeriodic(const BlockGenEvenPeriodic& block)
{
    return checkGenerator(CSharpGeneratorCode::EvenPeriodic, block);
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkGenApproxDistance(const BlockGenApproxDistance& block)
{
    return checkGenerator(CSharpGeneratorCode::ApproxDistance, block);
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkGenApproxRate(const BlockGenApproxRate& block)
{
    return checkGenerator(CSharpGeneratorCode::ApproxRate, block);
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkConstructStrip(const BlockConstructStrip&)
{
    return false;
}

template <FormatVersion Version>
bool BasicEmitterExportCompiler<Version>::checkFuncExpression(const BlockFuncExpression& block)
{
    // The base check comes first and its failure ends the matter, so no conversion is tried on a
    // block it has refused.
    if (!EmitterExportCompilerNew::checkFuncExpression(block)) {
        return false;
    }
    // The converter takes the same Version as this class, so the formula is tried against the
    // format being exported.
    return Expression::convertsToOutputType<BasicExpressionConverter<Version>>(block);
}

// The member bodies are visible only in this file and the header declares these instantiations
// extern, so users link against the code generated here. Another version needs a line both here
// and there.
template class BasicEmitterExportCompiler<FormatVersion::V1_0>;
template class BasicEmitterExportCompiler<FormatVersion::V1_1>;

} // namespace Plm::Cs
