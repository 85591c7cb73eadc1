#pragma once

#include "particle_layout_model/export/system_export_compiler.h"

#include <memory>

namespace Plm::Js::V1_0 {

// Checks an effect against the JavaScript target's rules. The exported text itself comes from the
// exporter program; the compile yields the framework's results (invalid blocks, circular links,
// errors, materials, textures, render styles).
class SystemExportCompiler : public Plm::SystemExportCompiler {
public:
    explicit SystemExportCompiler(System& system);
    ~SystemExportCompiler() override;

    // The emitter's JavaScript compiler, already compiled.
    std::shared_ptr<EmitterExportCompilerBase> createEmitterCompiler(Emitter& emitter) override;
};

} // namespace Plm::Js::V1_0
