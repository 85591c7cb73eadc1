#pragma once

#include "particle_layout_model/export/emitter_export_compiler_old.h"

namespace Plm::Js::V1_0 {

class SystemExportCompiler;

// The framework's chain-building emitter compile with the JavaScript target's answers: strip
// constructors are refused, and an expression block passes only when its formula also converts
// to JavaScript of its output type. Attached emitters and areas keep the framework's answers;
// every other kind is accepted.
class EmitterExportCompiler : public EmitterExportCompilerOld {
public:
    EmitterExportCompiler(SystemExportCompiler& systemCompiler, Emitter& emitter);
    ~EmitterExportCompiler() override;

    bool checkConstructStrip(const BlockConstructStrip& block) override;
    // The block's own compile first; then the formula over the block's inputs and "dt" (float)
    // must convert to JavaScript of the block's output type.
    bool checkFuncExpression(const BlockFuncExpression& block) override;
};

} // namespace Plm::Js::V1_0
