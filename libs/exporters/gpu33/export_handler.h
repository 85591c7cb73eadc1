#pragma once

#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/settings_file_export_handler.h"

namespace Plm::GPU33::V1_0 {

// The GPU33 shader target of a project (exporter id "GPU33.v1_0"): names the target for the
// exporter program and writes the text it returns as each effect's ".shader" file under the output
// path, behind the header line; it runs no command and copies no textures. Reads the project's
// GPU33 settings anew at every call.
class ExportHandler : public SettingsFileExportHandler<ExportSettings> {
public:
    explicit ExportHandler(Project& project);
    ~ExportHandler() override;

    int exporterKind() const override { return 2; }
    std::string exporterName() const override { return "GPU33"; }
    std::string exporterVersion() const override { return "1.0"; }
    // None: the exporter program takes the effect alone.
    std::vector<std::pair<std::string, std::string>> exportParameters(
        const ProjectResourceHandler& resource) const override;
    // A GPU33 compiler that has already compiled the effect and collected its refusals.
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(System& system) override;
    const char* exporterId() const override { return "gpu33.v1_0.exporter"; }
};

} // namespace Plm::GPU33::V1_0
