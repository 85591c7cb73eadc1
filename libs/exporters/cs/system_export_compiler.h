#pragma once

#include "exporters/cs/format_version.h"

#include "particle_layout_model/export/system_export_compiler.h"

#include <memory>

namespace Plm::Cs {

// Checks an effect against a C# format version's rules. The exported text itself comes from the
// exporter program; the compile yields the framework's results (invalid blocks, circular links,
// errors, materials, textures, render styles).
template <FormatVersion Version>
class BasicSystemExportCompiler : public Plm::SystemExportCompiler {
public:
    explicit BasicSystemExportCompiler(System& system);
    ~BasicSystemExportCompiler() override;

    // The emitter's compiler of the same version, already compiled.
    std::shared_ptr<EmitterExportCompilerBase> createEmitterCompiler(Emitter& emitter) override;
};

extern template class BasicSystemExportCompiler<FormatVersion::V1_0>;
extern template class BasicSystemExportCompiler<FormatVersion::V1_1>;

namespace V1_0 {
using SystemExportCompiler = BasicSystemExportCompiler<FormatVersion::V1_0>;
} // namespace V1_0

namespace V1_1 {
using SystemExportCompiler = BasicSystemExportCompiler<FormatVersion::V1_1>;
} // namespace V1_1

} // namespace Plm::Cs
