#include "particle_layout_model/export/export_error.h"

namespace Plm {

std::string exportErrorMessage(int kind, const std::string& target)
{
    switch (kind) {
    case ExportError::NoConstructor:
        return target + ": Emitter has no constructor block.";
    case ExportError::NoGenerator:
        return target + ": Emitter has no generator block.";
    case ExportError::NoPositioner:
        return target + ": Emitter has no positioner block.";
    case ExportError::CircularReference:
        return target + ": Circular reference detected.";
    default:
        return target + ": Unknown validation error.";
    }
}

ExportError makeExportError(int kind, const std::string& target, const boost::uuids::uuid& emitterId,
                            const boost::uuids::uuid& blockId)
{
    ExportError error = makeExportError(kind, target, emitterId);
    error.blockId = blockId;
    return error;
}

ExportError makeExportError(int kind, const std::string& target, const boost::uuids::uuid& emitterId)
{
    ExportError error = makeExportError(kind, target);
    error.emitterId = emitterId;
    return error;
}

ExportError makeExportError(int kind, const std::string& target)
{
    ExportError error;
    error.kind = kind;
    error.target = target;
    error.message = exportErrorMessage(kind, target);
    return error;
}

} // namespace Plm
