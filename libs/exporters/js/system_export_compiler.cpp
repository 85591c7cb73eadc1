/*
 * Gives the framework's system compile its JavaScript part: every request for an emitter compiler
 * builds a new one, bound to this system compiler, and compiles it before returning.
 */
#include "exporters/js/system_export_compiler.h"

#include "exporters/js/emitter_export_compiler.h"

namespace Plm::Js::V1_0 {

SystemExportCompiler::SystemExportCompiler(System& system)
    : Plm::SystemExportCompiler(system)
{
}

SystemExportCompiler::~SystemExportCompiler() = default;

std::shared_ptr<EmitterExportCompilerBase> SystemExportCompiler::createEmitterCompiler(Emitter& emitter)
{
    auto compiler = std::make_shared<EmitterExportCompiler>(*this, emitter);
    compiler->compile();
    return compiler;
}

} // namespace Plm::Js::V1_0
