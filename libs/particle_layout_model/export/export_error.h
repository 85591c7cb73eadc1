#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

namespace Plm {

// The generic kinds of export problems; TargetOwn is a problem of the target's own, told apart
// by its code.
enum class ExportErrorKind : int32_t {
    TargetOwn = 0,
    NoConstructor = 1,
    NoGenerator = 2,
    NoPositioner = 3,
    CircularReference = 4,
};

// The codes of the problems of the effect as a whole (no target).
enum class EffectExportCode : int32_t {
    TooManyRenderStyles = 0,
    AttachmentCycle = 1,
    CapacityOverflow = 2,
};

// One export validation problem.
struct ExportError {
    ExportErrorKind kind = ExportErrorKind::TargetOwn;
    // The target's own code when kind is TargetOwn, else 0.
    int32_t code = 0;
    // The target's label ("C#", "GPU33"); empty for errors of the effect as a whole.
    std::string target;
    std::string message;
    boost::optional<boost::uuids::uuid> emitterId;
    boost::optional<boost::uuids::uuid> blockId;

    // Same target and, when both kinds are set, the same kind, otherwise the same code.
    friend bool operator==(const ExportError& a, const ExportError& b)
    {
        if (a.target != b.target) {
            return false;
        }
        if (a.kind != ExportErrorKind::TargetOwn && b.kind != ExportErrorKind::TargetOwn) {
            return a.kind == b.kind;
        }
        return a.code == b.code;
    }
    friend bool operator!=(const ExportError& a, const ExportError& b) { return !(a == b); }
};

// The target label followed by the text of the generic kind.
std::string exportErrorMessage(ExportErrorKind kind, const std::string& target);

// A record of a generic kind with the message of exportErrorMessage.
ExportError makeExportError(ExportErrorKind kind, const std::string& target, const boost::uuids::uuid& emitterId,
                            const boost::uuids::uuid& blockId);
ExportError makeExportError(ExportErrorKind kind, const std::string& target, const boost::uuids::uuid& emitterId);
ExportError makeExportError(ExportErrorKind kind, const std::string& target);

} // namespace Plm
