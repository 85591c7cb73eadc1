/*
 * Supplies the default answers to whether a target can export a block, and the error records for
 * generator kinds that the C# target refuses. The check members are generated from the list of
 * checked kinds, and each hands its block to the overload set named exportable. There the generic
 * template says yes, while three kinds ask the block itself. A target changes an answer by
 * overriding the check member, not by touching the overloads.
 */
#include "particle_layout_model/export/emitter_export_validity_checker.h"

#include "particle_layout_model/blocks/func/block_func_area.h"
#include "particle_layout_model/blocks/func/block_func_expression.h"
#include "particle_layout_model/blocks/param/block_param_emitter.h"

namespace Plm {

ExportError EmitterExportValidityChecker::validationError(CSharpGeneratorCode code,
                                                          const boost::uuids::uuid& emitterId,
                                                          const boost::uuids::uuid& blockId)
{
    // The kind keeps its default, TargetOwn, which makes operator== tell these errors apart by
    // code; the block id plays no part in that comparison.
    ExportError error;
    error.code = static_cast<int32_t>(code);
    error.target = "C#";
    error.message = validationMessage(error.code);
    error.emitterId = emitterId;
    error.blockId = blockId;
    return error;
}

std::string EmitterExportValidityChecker::validationMessage(int32_t code)
{
    // The enum has a fixed underlying type, so casting any int32_t is defined: 2 selects the 'Even
    // Periodic' text, while 7 matches no case and falls to the default.
    switch (static_cast<CSharpGeneratorCode>(code)) {
    case CSharpGeneratorCode::ApproxRate:
        return "C# v1.2: 'Approx Rate' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::ApproxDistance:
        return "C# v1.2: 'Approx Distance' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::EvenPeriodic:
        return "C# v1.2: 'Even Periodic' generator is not supported. Use C# v1.3 or change generator type.";
    case CSharpGeneratorCode::ApproxManual:
        return "C# v1.2: 'Approx Manual' generator is not supported. Use C# v1.3 or change generator type.";
    default:
        return "C#: Unknown validation error.";
    }
}

bool EmitterExportValidityChecker::checkEmitter(const Emitter&)
{
    return true;
}

namespace {

// The default answers of the checked kinds: yes, but for the kinds that have an export test of
// their own.
template <typename Kind>
bool exportable(const Kind&)
{
    // The block is never read, so a forward declaration of its kind is enough; only the kinds with
    // an overload below need their full headers.
    return true;
}

// For an exact match a plain function is preferred to a template, so this overload and the two
// after it replace the generic yes for their kinds.
bool exportable(const BlockParamEmitter& block)
{
    return block.attachedEmitterEnabled();
}

bool exportable(const BlockFuncArea& block)
{
    return block.hasValidArea();
}

bool exportable(const BlockFuncExpression& block)
{
    return block.isOutputTypeCurrent();
}

} // namespace

// clang-format off
#define PLM_DEFINE_CHECK(Name, Class)                                                                                  \
    bool EmitterExportValidityChecker::check##Name(const Class& block)                                                 \
    {                                                                                                                  \
        return exportable(block);                                                                                      \
    }
// Expands to one member definition per line of the list. An overload of exportable has to stand
// above this point: one declared later would not be seen, and the template would quietly answer
// yes.
PLM_CHECKED_BLOCK_KINDS(PLM_DEFINE_CHECK)
#undef PLM_DEFINE_CHECK
// clang-format on

} // namespace Plm
