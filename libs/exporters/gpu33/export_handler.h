#pragma once

#include "particle_layout_model/export/export_handler.h"

namespace Plm::GPU33::V1_0 {

class ExportSettings;

// The GPU33 shader target of a project (exporter id "GPU33.v1_0"): names the target for the
// exporter program and writes the text it returns as each effect's ".shader" file under the output
// path, behind the header line; it runs no command and copies no textures. Reads the project's
// GPU33 settings anew at every call.
class ExportHandler : public TextFileExportHandler {
public:
    explicit ExportHandler(Project& project);
    ~ExportHandler() override;

    int exporterKind() const override { return 2; }
    bool isEnabled() const override;
    // The export path when it is absolute, else the project folder joined with it; a stored '\'
    // separates folders.
    boost::filesystem::path outputPath() const override;
    std::string exporterName() const override { return "GPU33"; }
    std::string exporterVersion() const override { return "1.0"; }
    // None: the exporter program takes the effect alone.
    std::vector<std::pair<std::string, std::string>> exportParameters(
        const ProjectResourceHandler& resource) const override;
    // A GPU33 compiler that has already compiled the effect and collected its refusals.
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(System& system) override;
    const char* exporterId() const override { return "gpu33.v1_0.exporter"; }

private:
    // The project's GPU33 settings: the first of that class in id order.
    ExportSettings* settings() const;
};

} // namespace Plm::GPU33::V1_0
