/*
 * Builds error records for the generic export problems and words their messages. The three
 * makeExportError overloads stack: the shortest fills in kind, target and text, and the longer
 * ones add the emitter id and then the block id.
 */
#include "particle_layout_model/export/export_error.h"

namespace Plm {

std::string exportErrorMessage(ExportErrorKind kind, const std::string& target)
{
    switch (kind) {
    case ExportErrorKind::NoConstructor:
        return target + ": Emitter has no constructor block.";
    case ExportErrorKind::NoGenerator:
        return target + ": Emitter has no generator block.";
    case ExportErrorKind::NoPositioner:
        return target + ": Emitter has no positioner block.";
    case ExportErrorKind::CircularReference:
        return target + ": Circular reference detected.";
    // TargetOwn ends up here as well, since its text belongs to the target and not to this table.
    default:
        return target + ": Unknown validation error.";
    }
}

ExportError makeExportError(ExportErrorKind kind, const std::string& target, const boost::uuids::uuid& emitterId,
                            const boost::uuids::uuid& blockId)
{
    ExportError error = makeExportError(kind, target, emitterId);
    error.blockId = blockId;
    return error;
}

ExportError makeExportError(ExportErrorKind kind, const std::string& target, const boost::uuids::uuid& emitterId)
{
    ExportError error = makeExportError(kind, target);
    error.emitterId = emitterId;
    return error;
}

ExportError makeExportError(ExportErrorKind kind, const std::string& target)
{
    // The code stays 0 and both ids stay unset. For NoGenerator and target "C#" the message
    // becomes "C#: Emitter has no generator block."
    ExportError error;
    error.kind = kind;
    error.target = target;
    error.message = exportErrorMessage(kind, target);
    return error;
}

} // namespace Plm
