#pragma once

#include "particle_layout_model/export/system_export_compiler.h"

#include <memory>

namespace Plm::GPU33 {

// The GPU33 member of the system compilers: the shared compile run with GPU33 emitter compilers.
// The preview's GPU33 effect and the GPU33 export target compile through it.
class SystemExportCompiler final : public Plm::SystemExportCompiler {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The compiler of the effect, compiled whatever the run found; its findings stay in it.
    static std::shared_ptr<SystemExportCompiler> create(System& system);

    SystemExportCompiler(PassKey, System& system);
    ~SystemExportCompiler() override;

    // A GPU33 emitter compiler for the emitter, checked and, when clean, compiled.
    std::shared_ptr<EmitterExportCompilerBase> createEmitterCompiler(Emitter& emitter) override;
};

} // namespace Plm::GPU33
