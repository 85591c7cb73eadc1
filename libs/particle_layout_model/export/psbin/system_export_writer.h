#pragma once

#include "particle_layout_model/export/system_export_compiler.h"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Sl {
class Saver;
}

namespace Plm::PSBin {

// Compiles an effect for the CPU runtime and writes it as the binary effect description that the
// runtime loads (host byte order, no type tags).
class SystemExportWriter : public SystemExportCompiler {
public:
    // A writer on the effect, compiled.
    static std::shared_ptr<SystemExportWriter> create(System& system);

    ~SystemExportWriter() override;

    std::shared_ptr<EmitterExportCompilerBase> createEmitterCompiler(Emitter& emitter) override;

    // Writes the description of the compiled effect; call only when canExport() is true.
    void write(Sl::Saver& saver, boost::optional<boost::uuids::uuid> revision) const;

protected:
    explicit SystemExportWriter(System& system);
};

} // namespace Plm::PSBin
