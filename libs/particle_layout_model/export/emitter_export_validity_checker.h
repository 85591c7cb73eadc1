#pragma once

#include "particle_layout_model/export/export_error.h"

#include <cstddef>

// The kinds a target decides on, one line each: KIND(Name, Class) gives the checker its virtual
// check<Name>. Every other kind of the list (blocks/block_kinds.h) is exportable by every
// target; a kind goes here when a target refuses it or tests it.
#define PLM_CHECKED_BLOCK_KINDS(KIND)                                                                                  \
    KIND(ConstructQuads, BlockConstructQuads)                                                                          \
    KIND(ConstructStrip, BlockConstructStrip)                                                                          \
    KIND(ParamEmitter, BlockParamEmitter)                                                                              \
    KIND(GlobNumParticles, BlockGlobNumParticles)                                                                      \
    KIND(GenApproxManual, BlockGenApproxManual)                                                                        \
    KIND(GenEvenPeriodic, BlockGenEvenPeriodic)                                                                        \
    KIND(GenApproxDistance, BlockGenApproxDistance)                                                                    \
    KIND(GenApproxRate, BlockGenApproxRate)                                                                            \
    KIND(GenDistance, BlockGenDistance)                                                                                \
    KIND(GenPeriodic, BlockGenPeriodic)                                                                                \
    KIND(FuncArea, BlockFuncArea)                                                                                      \
    KIND(FuncExpression, BlockFuncExpression)

namespace Plm {

class Block;
class Emitter;
#define PLM_DECLARE_CHECKED_KIND(Name, Class) class Class;
PLM_CHECKED_BLOCK_KINDS(PLM_DECLARE_CHECKED_KIND)
#undef PLM_DECLARE_CHECKED_KIND

// The target's answers to "can you export this?". A block asks checkKind with its kind's place in
// the list; the kinds a target decides on (PLM_CHECKED_BLOCK_KINDS) go on to check<Name>, which a
// target overrides, and every other kind is yes. By default the emitter-parameter, area and
// expression kinds answer with their own export test, and every other check is yes.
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

    // The check of a block of the kind at slot, its place in the list: what a kind's checkExport
    // asks (defined with the dispatch, export/block_kind_dispatch.cpp).
    virtual bool checkKind(size_t slot, const Block& block);

    // clang-format off
#define PLM_DECLARE_CHECK(Name, Class) virtual bool check##Name(const Class& block);
    PLM_CHECKED_BLOCK_KINDS(PLM_DECLARE_CHECK)
#undef PLM_DECLARE_CHECK
    // clang-format on

protected:
    EmitterExportValidityChecker() = default;
    EmitterExportValidityChecker(const EmitterExportValidityChecker&) = default;
    EmitterExportValidityChecker& operator=(const EmitterExportValidityChecker&) = default;
};

} // namespace Plm
