#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

namespace Plm {

// One export validation problem.
struct ExportError {
    // Generic kinds; 0 is an error of the target's own (see code).
    static constexpr int32_t NoConstructor = 1;
    static constexpr int32_t NoGenerator = 2;
    static constexpr int32_t NoPositioner = 3;
    static constexpr int32_t CircularReference = 4;

    int32_t kind = 0;
    // The target's own code when kind is 0, else 0.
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
        if (a.kind != 0 && b.kind != 0) {
            return a.kind == b.kind;
        }
        return a.code == b.code;
    }
    friend bool operator!=(const ExportError& a, const ExportError& b) { return !(a == b); }
};

// The target label followed by the text of the generic kind.
std::string exportErrorMessage(int kind, const std::string& target);

// A record of a generic kind with the message of exportErrorMessage.
ExportError makeExportError(int kind, const std::string& target, const boost::uuids::uuid& emitterId,
                            const boost::uuids::uuid& blockId);
ExportError makeExportError(int kind, const std::string& target, const boost::uuids::uuid& emitterId);
ExportError makeExportError(int kind, const std::string& target);

} // namespace Plm
