#pragma once

#include <boost/optional/optional.hpp>

#include <memory>
#include <vector>

namespace GPU33 {
class EffectSource;
}

namespace Plm {
class SystemExportCompiler;
namespace GPU33 {
class SystemExportCompiler;
}
namespace PSBin {
class SystemExportWriter;
}
} // namespace Plm

namespace Ps {
class MemManagedSystemShell;
}

namespace Ple {

// One compile of an effect for the preview.
struct ExportedContent {
    // The preview's own compiler first, then one per enabled exporter of the project in the
    // order of the project's exporters: their validation results for the effect window.
    std::vector<std::shared_ptr<Plm::SystemExportCompiler>> compilers;
    // CPU runtime: the compiler, and the loaded system when the effect had something to run.
    std::shared_ptr<Plm::PSBin::SystemExportWriter> psbinWriter;
    std::shared_ptr<Ps::MemManagedSystemShell> systemShell;
    // GPU33 renderer: its compiler, and the effect source when the compiler had output and its
    // text read back.
    std::shared_ptr<Plm::GPU33::SystemExportCompiler> gpu33Compiler;
    std::shared_ptr<GPU33::EffectSource> effectSource;
};

// An effect compiled for the preview, shared read-only by whoever draws or shows it. A rebuild
// replaces the content of the same object: holders tell a rebuild by the system shell or effect
// source they were built from. No content while the effect is not loaded, before its first
// compile and when it needs more memory than the preview allows.
struct ExportedResource {
    boost::optional<ExportedContent> content;
};

} // namespace Ple
