#pragma once

#include "particle_layout_model/export/emitter_export_compiler_old.h"

namespace Plm::PSBin {

class SystemExportWriter;

// The problems of the description's own limits: each makes the emitter fail to export.
enum class ExportCode : int32_t {
    TooManyOperations = 0,
    ChainTooLong = 1,
    UnresolvedReference = 2,
};

// The binary description's emitter compiler: the chains of every target, then a trial write of
// the emitter that refuses what the description cannot hold (more than 255 operations or chain
// steps, an index beyond its field, a reference that no operation serves).
class EmitterExportCompiler final : public EmitterExportCompilerOld {
public:
    // The label of this target's errors.
    static const char* const Target;

    EmitterExportCompiler(SystemExportWriter& systemWriter, Emitter& emitter);
    ~EmitterExportCompiler() override;

    bool checkParamEmitter(const BlockParamEmitter& block) override;
    void compile() override;

    SystemExportWriter& systemWriter() const { return *systemWriter_; }

    static ExportError error(ExportCode code, const boost::uuids::uuid& emitterId);

private:
    SystemExportWriter* systemWriter_;
};

} // namespace Plm::PSBin
