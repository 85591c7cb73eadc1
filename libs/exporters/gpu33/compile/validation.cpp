#include "exporters/gpu33/compile/validation.h"

namespace Plm::GPU33 {

std::string validationMessage(int32_t code)
{
    switch (static_cast<ValidationCode>(code)) {
    case ValidationCode::SortingOverride:
        return "GPU33: Per-emitter sorting override is not supported. Use system-level sorting instead.";
    case ValidationCode::AgeSortingWithAttached:
        return "GPU33: Age-based sorting is not supported with attached emitters. Remove attached emitters or use "
               "'None' or 'Depth correct' sorting.";
    case ValidationCode::DrawOrder:
        return "GPU33: Draw order is not supported. Attached emitters always render after parent.";
    case ValidationCode::BlendingPropagation:
        return "GPU33: Disabling blending propagation to attached emitters is not supported. Propagation must be "
               "enabled for GPU33.";
    case ValidationCode::GeneratorType:
        return "GPU33: This generator type is not supported. Use 'Approx Rate' or 'Approx Distance' generators "
               "instead.";
    case ValidationCode::ConstructorType:
        return "GPU33: This constructor type is not supported.";
    case ValidationCode::ParticleCount:
        return "GPU33: The particle count block is not supported.";
    case ValidationCode::TextureName:
        return "GPU33: Texture names may not contain ';' or line breaks.";
    }
    return "GPU33: Unknown validation error.";
}

ExportError makeValidationError(ValidationCode code, const boost::optional<boost::uuids::uuid>& emitterId,
                                const boost::optional<boost::uuids::uuid>& blockId)
{
    ExportError error;
    error.kind = ExportErrorKind::TargetOwn;
    error.code = static_cast<int32_t>(code);
    error.target = Target;
    error.message = validationMessage(error.code);
    error.emitterId = emitterId;
    error.blockId = blockId;
    return error;
}

} // namespace Plm::GPU33
