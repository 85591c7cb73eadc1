#pragma once

#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include <memory>
#include <vector>

namespace Plm::Cs {

// The C# targets' emitter compile: four operation chains (generator with the globals, init, init
// burst, update with the terminators and constructors) and the operations of all of them in
// that order, each (block, output) once at its first place. Only the first positioner counts;
// an attached emitter counts only when the effect's compile has taken it.
class EmitterExportCompilerNew : public EmitterExportCompilerBase {
public:
    using EmitterExportCompilerBase::EmitterExportCompilerBase;
    ~EmitterExportCompilerNew() override;

    // New chain builders, the emitter check, then write; a failed write marks the compile
    // failed. The compiler must be owned by a std::shared_ptr (std::bad_weak_ptr otherwise).
    virtual bool compile();
    // Fills the chains and the operations; false when the emitter has no generator or no
    // positioner. Each generator is asked for its check before its chain is built.
    virtual bool write();

    const std::vector<ExportOperation>& operations() const { return operations_; }
    // Null until the first compile.
    const ExportChainBuilder* generatorChain() const { return generator_.get(); }
    const ExportChainBuilder* initChain() const { return init_.get(); }
    const ExportChainBuilder* initBurstChain() const { return initBurst_.get(); }
    const ExportChainBuilder* updateChain() const { return update_.get(); }

private:
    std::vector<ExportOperation> operations_;
    std::unique_ptr<ExportChainBuilder> generator_;
    std::unique_ptr<ExportChainBuilder> init_;
    std::unique_ptr<ExportChainBuilder> initBurst_;
    std::unique_ptr<ExportChainBuilder> update_;
};

namespace V1_0 {
using EmitterExportCompilerNew = Cs::EmitterExportCompilerNew;
} // namespace V1_0

namespace V1_1 {
using EmitterExportCompilerNew = Cs::EmitterExportCompilerNew;
} // namespace V1_1

} // namespace Plm::Cs
