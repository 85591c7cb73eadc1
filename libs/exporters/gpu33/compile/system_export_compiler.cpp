/*
 * Hands out GPU33 compilers that have already run: create builds one and compiles it, and that run
 * gets its emitter compilers from createEmitterCompiler.
 */
#include "exporters/gpu33/compile/system_export_compiler.h"

#include "exporters/gpu33/compile/emitter_export_compiler.h"

namespace Plm::GPU33 {

std::shared_ptr<SystemExportCompiler> SystemExportCompiler::create(System& system)
{
    auto compiler = std::make_shared<SystemExportCompiler>(PassKey{}, system);
    // Kept out of the constructor, where a virtual call from the base would not reach this class's
    // override.
    compiler->compile();
    return compiler;
}

SystemExportCompiler::SystemExportCompiler(PassKey, System& system)
    : Plm::SystemExportCompiler(system)
{
}

SystemExportCompiler::~SystemExportCompiler() = default;

std::shared_ptr<EmitterExportCompilerBase> SystemExportCompiler::createEmitterCompiler(Emitter& emitter)
{
    return EmitterExportCompiler::create(*this, emitter);
}

} // namespace Plm::GPU33
