/*
 * Checks the standard export targets from two sides: as rows in the registry, and as the settings
 * and handlers that a newly created project gets from them. Each test opens a registry scope,
 * registers the targets and only then creates a project, because a project picks up the targets
 * that are registered by that time. Settings and handlers are looked up by the same id, which is
 * how the tests show that the two belong together.
 */
#include "exporters/registry/standard_exporters.h"

#include "exporters/cs/export_handler.h"
#include "exporters/gpu33/export_handler.h"
#include "exporters/js/export_handler.h"

#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"
#include "particle_layout_model/testing/exporter_registry_scope.h"
#include "particle_layout_model/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(StandardExporters, RegisterTheJavaScriptTarget)
{
    // Declared first, so it is destroyed last, after the settings object made further down.
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    Plm::registerStandardExportFactories(); // a second call changes nothing
    const Plm::ExporterRegistry& registry = Plm::ExporterRegistry::instance();
    EXPECT_EQ(registry.exportersOfFamily("Js"), (std::vector<std::pair<std::string, std::string>>{{"Js.v1_0", "v1.0"}}));
    const auto isJs = [](const auto& entry) { return entry.first == "Js.v1_0"; };
    // Counting over the whole registry catches a duplicate row even if the family listing were to
    // merge equal ids.
    EXPECT_EQ(std::count_if(registry.begin(), registry.end(), isJs), 1);
    // A second call registers the C# and GPU33 rows once too.
    EXPECT_EQ(registry.size(), 6u);

    // Calls the row's factory directly, without a project, so the checks below see the defaults of
    // fresh settings.
    const auto settings = std::find_if(registry.begin(), registry.end(), isJs)->second.settingsFactory();
    const auto* js = dynamic_cast<const Plm::Js::V1_0::ExportSettings*>(settings.get());
    // A failed cast gives null, and the assertion ends the test before the pointer is used.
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
    // The project is declared after the directory and the scope, so it is destroyed before either
    // of them.
    std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / "p.cvproj");
    ASSERT_TRUE(project);
    auto* js = project->settings().findExportSettingsOfType<Plm::Js::V1_0::ExportSettings>();
    ASSERT_TRUE(js);
    // Compares pointers: the lookup by type and the lookup by id must find the same object, not
    // two equal ones.
    EXPECT_EQ(project->settings().findExportSettings("Js.v1_0"), js);
    const auto& handler = project->exportHandlers().at("Js.v1_0");
    ASSERT_TRUE(dynamic_cast<Plm::Js::V1_0::ExportHandler*>(handler.get()));
    // The relative path "export_js" from the settings is joined to the folder that holds the
    // project file.
    EXPECT_EQ(handler->outputPath(), dir / "export_js");
}

TEST(StandardExporters, RegisterTheFourCSharpTargets)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    const Plm::ExporterRegistry& registry = Plm::ExporterRegistry::instance();
    // The comparison depends on order: families come out alphabetically, although "Js" is
    // registered first.
    EXPECT_EQ(registry.families(), (std::vector<std::string>{"CsGeneric", "CsUnity", "GPU33", "Js"}));
    EXPECT_EQ(registry.exportersOfFamily("CsGeneric"), (Pairs{{"CsGeneric.v1_0", "v1.0"}, {"CsGeneric.v1_1", "v1.1"}}));
    EXPECT_EQ(registry.exportersOfFamily("CsUnity"), (Pairs{{"CsUnity.v1_0", "v1.0"}, {"CsUnity.v1_1", "v1.1"}}));
}

// Each row's handler is its version's class of its flavour, and reads the settings of its own row.
TEST(StandardExporters, ProjectsGetTheCSharpSettingsAndHandlers)
{
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / "p.cvproj");
    ASSERT_TRUE(project);
    struct Row {
        const char* id;
        const char* exporterId;
        const char* folder;
    };
    // Both versions of a flavour share a folder, so the output path cannot tell them apart; the
    // exporter id does.
    const Row rows[] = {
        {"CsGeneric.v1_0", "cs.v1_0.exporter", "export_cs"},
        {"CsUnity.v1_0", "cs.v1_0.exporter.unity", "export_unity"},
        {"CsGeneric.v1_1", "cs.v1_1.exporter", "export_cs"},
        {"CsUnity.v1_1", "cs.v1_1.exporter.unity", "export_unity"},
    };
    for (const Row& row : rows) {
        // Adds the row's id to any failure message from this pass of the loop.
        SCOPED_TRACE(row.id);
        const auto& handler = project->exportHandlers().at(row.id);
        EXPECT_STREQ(handler->exporterId(), row.exporterId);
        EXPECT_EQ(handler->outputPath(), dir / row.folder);
        auto* settings = dynamic_cast<Plm::CommonFileExportSettings*>(project->settings().findExportSettings(row.id));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->exportPath(), row.folder);
        EXPECT_FALSE(handler->isEnabled());
        // Switching on the settings must switch on this row's handler. Earlier rows stay enabled,
        // so the check for a disabled handler above also guards against mixed-up versions: if
        // "CsGeneric.v1_1" read the settings of "CsGeneric.v1_0", it would already be enabled when
        // its turn comes.
        settings->setEnabled(true);
        EXPECT_TRUE(handler->isEnabled());
    }
    // These four casts touch each C# id once, two through the handler and two through the
    // settings, to confirm the concrete classes behind the base pointers.
    EXPECT_TRUE(dynamic_cast<Plm::Cs::V1_0::ExportHandler*>(project->exportHandlers().at("CsUnity.v1_0").get()));
    EXPECT_TRUE(dynamic_cast<Plm::Cs::V1_1::ExportHandler*>(project->exportHandlers().at("CsGeneric.v1_1").get()));
    EXPECT_TRUE(dynamic_cast<Plm::Cs::V1_1::ExportSettingsUnity*>(project->settings().findExportSettings("CsUnity.v1_1")));
    EXPECT_TRUE(
        dynamic_cast<Plm::Cs::V1_0::ExportSettingsGeneric*>(project->settings().findExportSettings("CsGeneric.v1_0")));
}

TEST(StandardExporters, RegisterTheGpu33Target)
{
    const Plm::ExporterRegistryScope scope;
    Plm::registerStandardExportFactories();
    const Plm::ExporterRegistry& registry = Plm::ExporterRegistry::instance();
    // The family name is matched in capitals, just as it was registered.
    EXPECT_EQ(registry.exportersOfFamily("GPU33"),
              (std::vector<std::pair<std::string, std::string>>{{"GPU33.v1_0", "v1.0"}}));
    const PlmTest::TempDir dir;
    std::unique_ptr<Plm::Project> project = Plm::Project::create(dir / "p.cvproj");
    ASSERT_TRUE(project);
    auto* settings = project->settings().findExportSettingsOfType<Plm::GPU33::V1_0::ExportSettings>();
    ASSERT_TRUE(settings);
    // The settings found by type must be the very object stored under the target's id.
    EXPECT_EQ(project->settings().findExportSettings("GPU33.v1_0"), settings);
    EXPECT_EQ(settings->exportPath(), "export_gpu33");
    EXPECT_FALSE(settings->isEnabled());
    const auto& handler = project->exportHandlers().at("GPU33.v1_0");
    ASSERT_TRUE(dynamic_cast<Plm::GPU33::V1_0::ExportHandler*>(handler.get()));
    // Ties handler and settings together: the folder name comes from the settings, the parent
    // folder from the project.
    EXPECT_EQ(handler->outputPath(), dir / "export_gpu33");
}

} // namespace
