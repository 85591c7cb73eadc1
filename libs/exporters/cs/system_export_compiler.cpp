/*
 * Supplies the effect compile with emitter compilers of its own format version, leaving the rest
 * to the common base class.
 */
#include "exporters/cs/system_export_compiler.h"

#include "exporters/cs/emitter_export_compiler.h"

namespace Plm::Cs {

template <FormatVersion Version>
BasicSystemExportCompiler<Version>::BasicSystemExportCompiler(System& system)
    : Plm::SystemExportCompiler(system)
{
}

template <FormatVersion Version>
BasicSystemExportCompiler<Version>::~BasicSystemExportCompiler() = default;

template <FormatVersion Version>
std::shared_ptr<EmitterExportCompilerBase> BasicSystemExportCompiler<Version>::createEmitterCompiler(Emitter& emitter)
{
    auto compiler = std::make_shared<BasicEmitterExportCompiler<Version>>(*this, emitter);
    // Compiled before it is returned, so the caller can read results at once; a failure does not
    // withhold the compiler.
    compiler->compile();
    return compiler;
}

template class BasicSystemExportCompiler<FormatVersion::V1_0>;
template class BasicSystemExportCompiler<FormatVersion::V1_1>;

} // namespace Plm::Cs
