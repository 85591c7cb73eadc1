#include "exporters/registry/standard_exporters.h"

#include "exporters/js/export_handler.h"

#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(StandardExporters, RegisterTheJavaScriptTarget)
{
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    Plm::registerStandardExportFactories(); // a second call changes nothing
    const Plm::ExporterRegistry& registry = Plm::ExporterRegistry::instance();
    EXPECT_EQ(registry.exportersOfFamily("Js"), (std::vector<std::pair<std::string, std::string>>{{"Js.v1_0", "v1.0"}}));
    EXPECT_EQ(std::count_if(registry.begin(), registry.end(), [](const auto& entry) { return entry.first == "Js.v1_0"; }),
              1);

    const auto settings = registry.begin()->second.settingsFactory();
    const auto* js = dynamic_cast<const Plm::Js::V1_0::ExportSettings*>(settings.get());
    ASSERT_TRUE(js);
    EXPECT_EQ(js->exportPath(), "export_js");
    EXPECT_FALSE(js->isEnabled());
    EXPECT_EQ(js->exportType(), Plm::Js::V1_0::ExportSettings::Umd);
}

// A project made after the registration has the target's settings and handler.
TEST(StandardExporters, ProjectsGetTheJavaScriptSettingsAndHandler)
{
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / "p.cvproj");
    ASSERT_TRUE(project);
    auto* js = project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    ASSERT_TRUE(js);
    EXPECT_EQ(project->settings().findExportSettings("Js.v1_0"), js);
    const auto& handler = project->exportHandlers().at("Js.v1_0");
    ASSERT_TRUE(dynamic_cast<Plm::Js::V1_0::ExportHandler*>(handler.get()));
    EXPECT_EQ(handler->outputPath(), dir / "export_js");
}

} // namespace
