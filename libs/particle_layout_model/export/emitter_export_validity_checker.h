#pragma once

#include "particle_layout_model/blocks/block_kinds_fwd.h"
#include "particle_layout_model/export/export_error.h"

#include <glm/fwd.hpp>

namespace Plm {

class Emitter;

// The target's answers to "can you export this?": one check per block kind of the list
// (block_kinds_fwd.h), check<Name>, which a target overrides for the kinds it decides on. Every
// answer is yes by default, except that the emitter-parameter, area and expression kinds answer
// with their own export test.
class EmitterExportValidityChecker {
public:
    virtual ~EmitterExportValidityChecker() = default;

    // The C# target's codes of the generator kinds that its version 1.0 refuses.
    enum class CSharpGeneratorCode : int32_t { ApproxRate = 0, ApproxDistance = 1, EvenPeriodic = 2, ApproxManual = 3 };

    // The C# target's record of a refused generator kind, and the text of a code.
    static ExportError validationError(CSharpGeneratorCode code, const boost::uuids::uuid& emitterId,
                                       const boost::uuids::uuid& blockId);
    static std::string validationMessage(int32_t code);

    // Emitter-level test, asked once before the emitter's blocks.
    virtual bool checkEmitter(const Emitter& emitter);

    // clang-format off
#define PLM_DECLARE_CHECK(Name, ...) virtual bool check##Name(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)& block);
    PLM_BLOCK_KINDS(PLM_DECLARE_CHECK)
#undef PLM_DECLARE_CHECK

    // The check of the block's own kind, chosen by overload: what a kind's checkExport calls.
#define PLM_DEFINE_CHECK_BLOCK(Name, ...)                                                                              \
    bool checkBlock(const PLM_BLOCK_KIND_CLASS(__VA_ARGS__)& block)                                                    \
    {                                                                                                                  \
        return check##Name(block);                                                                                     \
    }
    PLM_BLOCK_KINDS(PLM_DEFINE_CHECK_BLOCK)
#undef PLM_DEFINE_CHECK_BLOCK
    // clang-format on

protected:
    EmitterExportValidityChecker() = default;
    EmitterExportValidityChecker(const EmitterExportValidityChecker&) = default;
    EmitterExportValidityChecker& operator=(const EmitterExportValidityChecker&) = default;
};

} // namespace Plm
