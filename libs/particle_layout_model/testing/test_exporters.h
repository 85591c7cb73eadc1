/*
 * Fills the process's exporter registry with a fixed set of export ids, each with a factory for
 * its settings, so that projects can be made in tests without real exporters. The entries stay in
 * the registry after the call; a test that must not leave them behind holds an
 * ExporterRegistryScope around it.
 */
#pragma once

#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/export_handler.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"

#include <memory>

namespace PlmTest {

// The six standard export ids with their settings classes, registered in the standard order. The
// tests make no handlers.
inline void registerTestExporters()
{
    using Plm::ExportSettings;
    auto& registry = Plm::ExporterRegistry::instance();
    // Gives an empty pointer, so these entries serve for settings but cannot carry out an export.
    const auto noHandler = [](Plm::Project&) { return std::unique_ptr<Plm::ExportHandler>(); };
    // The lambda names the base pointer type itself, as its return type would otherwise be deduced
    // as a pointer to the derived settings.
    registry.registerExporter(
        "Js.v1_0", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::Js::V1_0::ExportSettings("export_js")); }, "Js", "v1.0");
    // Both versions share the name "CsGeneric"; the id and the version text tell them apart.
    registry.registerExporter(
        "CsGeneric.v1_0", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::Cs::V1_0::ExportSettingsGeneric()); }, "CsGeneric",
        "v1.0");
    registry.registerExporter(
        "CsGeneric.v1_1", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::Cs::V1_1::ExportSettingsGeneric()); }, "CsGeneric",
        "v1.1");
    registry.registerExporter(
        "CsUnity.v1_0", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::Cs::V1_0::ExportSettingsUnity()); }, "CsUnity", "v1.0");
    registry.registerExporter(
        "CsUnity.v1_1", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::Cs::V1_1::ExportSettingsUnity()); }, "CsUnity", "v1.1");
    registry.registerExporter(
        "GPU33.v1_0", noHandler,
        [] { return std::unique_ptr<ExportSettings>(new Plm::GPU33::V1_0::ExportSettings("export_gpu33")); },
        "GPU33", "v1.0");
}

} // namespace PlmTest
