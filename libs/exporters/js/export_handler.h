#pragma once

#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/export/settings_file_export_handler.h"

namespace Plm::Js::V1_0 {

// The JavaScript target of a project (exporter id "Js.v1_0"): names the target for the exporter
// program, lists that program's parameters and writes each effect's ".js" file under the output
// path, then runs the post-export command and copies the textures as the settings ask. Reads the
// project's JavaScript settings anew at every call.
class ExportHandler : public SettingsFileExportHandler<ExportSettings> {
public:
    explicit ExportHandler(Project& project);
    ~ExportHandler() override;

    int exporterKind() const override { return 1; }
    std::string exporterName() const override { return "JS"; }
    std::string exporterVersion() const override { return "1.0"; }
    // By export type: ("className", the resource's class name) for a UMD package, ("type", "ES6")
    // for an ES6 module, nothing otherwise; then ("capacityScale", percent) unless it is 100.
    std::vector<std::pair<std::string, std::string>> exportParameters(
        const ProjectResourceHandler& resource) const override;
    // Writes the file, then runs the post-export command, then copies the textures; the logs of
    // the three steps joined. A failed step does not stop the next one.
    std::string exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                             ExportSupervisor* supervisor = nullptr) override;
    // A compiler that has already compiled the effect.
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(System& system) override;
    const char* exporterId() const override { return "js.v1_0.exporter"; }
};

} // namespace Plm::Js::V1_0
