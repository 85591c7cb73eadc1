#pragma once

#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include <memory>
#include <vector>

namespace Plm {

// The emitter compiler that builds the seven operation chains (globals, generator, init, init
// burst, update, terminator, construct) and the emitter's merged operation list.
class EmitterExportCompilerOld : public EmitterExportCompilerBase {
public:
    using EmitterExportCompilerBase::EmitterExportCompilerBase;

    // New chain builders, the emitter check, then write; a failed write marks the compile
    // failed. The compiler must be owned by a std::shared_ptr (std::bad_weak_ptr otherwise).
    virtual void compile();
    // Compiles the chains in their fixed order; false when the emitter has no generator or no
    // positioner.
    virtual bool write();

    const std::vector<ExportOperation>& operations() const { return operations_; }
    const ExportChainBuilder& globalsChain() const { return *globals_; }
    const ExportChainBuilder& generatorChain() const { return *generator_; }
    const ExportChainBuilder& initChain() const { return *init_; }
    const ExportChainBuilder& initBurstChain() const { return *initBurst_; }
    const ExportChainBuilder& updateChain() const { return *update_; }
    const ExportChainBuilder& terminatorChain() const { return *terminator_; }
    const ExportChainBuilder& constructChain() const { return *construct_; }

private:
    std::vector<ExportOperation> operations_;
    std::unique_ptr<ExportChainBuilder> globals_;
    std::unique_ptr<ExportChainBuilder> generator_;
    std::unique_ptr<ExportChainBuilder> init_;
    std::unique_ptr<ExportChainBuilder> initBurst_;
    std::unique_ptr<ExportChainBuilder> update_;
    std::unique_ptr<ExportChainBuilder> terminator_;
    std::unique_ptr<ExportChainBuilder> construct_;
};

} // namespace Plm
