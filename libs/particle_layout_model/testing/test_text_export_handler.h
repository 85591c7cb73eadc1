/*
 * Gives tests an export target they can reach through the exporter registry, plus the function
 * that enters it there. The handler stores nothing itself: whether it is enabled and where it
 * writes are read from the project's settings under Id at each call. registerTestTextExporter ties
 * that same Id to one factory for handlers and one for settings, so it has to run before a test
 * asks the registry for this exporter.
 */
#pragma once

#include "particle_layout_model/export/common_file_export_settings.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/path_helpers.h"

#include <memory>

namespace PlmTest {

// A text export target of extension "txt" under the id "Test.text", with JavaScript-like settings:
// its export runs the post-export command and copies the textures.
class TestTextExportHandler : public Plm::TextFileExportHandler {
public:
    static constexpr const char* Id = "Test.text";

    explicit TestTextExportHandler(Plm::Project& project)
        : TextFileExportHandler(project, "txt")
    {
    }

    // The result is null when the settings found under Id are of a class that does not derive from
    // CommonFileExportSettings, so isEnabled and outputPath test it first.
    Plm::CommonFileExportSettings* settings() const
    {
        return dynamic_cast<Plm::CommonFileExportSettings*>(project().settings().findExportSettings(Id));
    }
    int exporterKind() const override { return 1; }
    bool isEnabled() const override { return settings() && settings()->isEnabled(); }
    boost::filesystem::path outputPath() const override
    {
        // With no usable settings the path is empty; otherwise the stored path is resolved against
        // the project's directory.
        return settings() ? utils::makeAbsolutePath(settings()->exportPath(), project().dir()) : boost::filesystem::path();
    }
    std::string exporterName() const override { return "TEST"; }
    std::string exporterVersion() const override { return "1.1"; }
    std::vector<std::pair<std::string, std::string>> exportParameters(const Plm::ProjectResourceHandler&) const override
    {
        return {};
    }
    std::string exportSystem(const Plm::ProjectResourceHandler& resource, std::vector<uint8_t> text,
                             Plm::ExportSupervisor* supervisor = nullptr) override
    {
        return exportWithFollowUps(resource, std::move(text), settings(), supervisor);
    }
    std::shared_ptr<Plm::SystemExportCompiler> createSystemCompiler(Plm::System&) override { return nullptr; }
    const char* exporterId() const override { return Id; }
};

inline void registerTestTextExporter()
{
    // Both factories make a new object per call. The settings class made here must stay castable
    // to CommonFileExportSettings, or settings() would return null.
    Plm::ExporterRegistry::instance().registerExporter(
        TestTextExportHandler::Id,
        [](Plm::Project& project) { return std::unique_ptr<Plm::ExportHandler>(new TestTextExportHandler(project)); },
        [] { return std::unique_ptr<Plm::ExportSettings>(new Plm::Js::V1_0::ExportSettings("export_test")); }, "Test",
        "v1.1");
}

} // namespace PlmTest
