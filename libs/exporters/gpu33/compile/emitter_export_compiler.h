#pragma once

#include "exporters/gpu33/compile/validation.h"

#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/export/export_chain_builder.h"

#include <memory>
#include <optional>
#include <vector>

namespace Plm {
class SystemExportCompiler;
}

namespace Plm::GPU33 {

// Prepares one emitter for the GPU33 target: refuses what GLSL cannot express, recording one
// message per refusal, and when nothing was refused orders the emitter's blocks into five chains
// (generation, initialisation, burst initialisation, update, construction) that the GPU33 writer
// writes. Always owned by the std::shared_ptr that create makes.
class EmitterExportCompiler final : public EmitterExportCompilerBase {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The compiler of the emitter, checked and, when clean, compiled; whatever it recorded.
    static std::shared_ptr<EmitterExportCompilerBase> create(Plm::SystemExportCompiler& systemCompiler,
                                                             Emitter& emitter);

    EmitterExportCompiler(PassKey, Plm::SystemExportCompiler& systemCompiler, Emitter& emitter);
    ~EmitterExportCompiler() override;

    // Emitter-level refusals: a sorting override; on a stand-alone emitter with attached emitters,
    // age sorting or blending that is not propagated. Each adds its own emitter error.
    bool checkEmitter(const Emitter& emitter) override;

    // Block refusals; those that record an error also make the block invalid.
    bool checkParamEmitter(const BlockParamEmitter& block) override;
    bool checkGlobNumParticles(const BlockGlobNumParticles& block) override;
    bool checkGenDistance(const BlockGenDistance& block) override;
    bool checkGenPeriodic(const BlockGenPeriodic& block) override;
    bool checkConstructStrip(const BlockConstructStrip& block) override;
    bool checkConstructQuads(const BlockConstructQuads& block) override;
    // True when the expression converts to GLSL, with an implicit float input "dt", and its
    // type is the block's output type; records nothing.
    bool checkFuncExpression(const BlockFuncExpression& block) override;

    // Every operation of the chains once, at its first place: generation, initialisation,
    // burst initialisation, update, construction.
    const std::vector<ExportOperation>& operations() const { return operations_; }
    const ExportChainBuilder& generatorChain() const { return *generatorChain_; }
    const ExportChainBuilder& initChain() const { return *initChain_; }
    const ExportChainBuilder& initBurstChain() const { return *initBurstChain_; }
    const ExportChainBuilder& updateChain() const { return *updateChain_; }
    const ExportChainBuilder& constructChain() const { return *constructChain_; }

private:
    void init();
    bool compile();
    // Records the block's refusal (once per code and block) and makes the block invalid.
    void refuseBlock(ValidationCode code, const Block& block);
    // Notes each block of a kind the target runs otherwise than the preview does by design.
    void noteDifferences(const Emitter& emitter);

    // The chains are made by init, which needs the shared owner; destroyed from the last.
    std::vector<ExportOperation> operations_;
    std::optional<ExportChainBuilder> generatorChain_;
    std::optional<ExportChainBuilder> initChain_;
    std::optional<ExportChainBuilder> initBurstChain_;
    std::optional<ExportChainBuilder> updateChain_;
    std::optional<ExportChainBuilder> constructChain_;
};

} // namespace Plm::GPU33
