/*
 * Fills the shared exporter registry with one row per target and format version. A row carries two
 * factories: one builds a handler for the project it is given, the other builds a settings object
 * without needing a project. The lambdas capture nothing, so handlers and settings come into being
 * only when a factory is called, not at registration.
 */
#include "exporters/registry/standard_exporters.h"

#include "exporters/cs/export_handler.h"
#include "exporters/gpu33/export_handler.h"
#include "exporters/js/export_handler.h"

#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/export/js_export_settings.h"

#include <memory>
#include <string>

namespace Plm {

namespace {

// The generic and the Unity target of one C# format version: "CsGeneric.<id>" and "CsUnity.<id>".
template <class Handler, class GenericSettings, class UnitySettings>
void registerCsTarget(ExporterRegistry& registry, const std::string& id, const std::string& version)
{
    // Both rows share one handler class and differ in the flavour passed to its constructor; the
    // settings differ by type instead.
    registry.registerExporter(
        "CsGeneric." + id, [](Project& project) { return std::make_unique<Handler>(project, Handler::Generic); },
        [] { return std::make_unique<GenericSettings>(); }, "CsGeneric", version);
    registry.registerExporter(
        "CsUnity." + id, [](Project& project) { return std::make_unique<Handler>(project, Handler::Unity); },
        [] { return std::make_unique<UnitySettings>(); }, "CsUnity", version);
}

} // namespace

void registerStandardExportFactories()
{
    ExporterRegistry& registry = ExporterRegistry::instance();
    // The string passed to the settings becomes their initial export path, which the handler
    // resolves against the project's folder.
    registry.registerExporter(
        "Js.v1_0", [](Project& project) { return std::make_unique<Js::V1_0::ExportHandler>(project); },
        [] { return std::make_unique<Js::V1_0::ExportSettings>("export_js"); }, "Js", "v1.0");
    // The id part has an underscore and the version a dot: "CsGeneric.v1_0" is listed under
    // "v1.0".
    registerCsTarget<Cs::V1_0::ExportHandler, Cs::V1_0::ExportSettingsGeneric, Cs::V1_0::ExportSettingsUnity>(
        registry, "v1_0", "v1.0");
    registerCsTarget<Cs::V1_1::ExportHandler, Cs::V1_1::ExportSettingsGeneric, Cs::V1_1::ExportSettingsUnity>(
        registry, "v1_1", "v1.1");
    registry.registerExporter(
        "GPU33.v1_0", [](Project& project) { return std::make_unique<GPU33::V1_0::ExportHandler>(project); },
        [] { return std::make_unique<GPU33::V1_0::ExportSettings>("export_gpu33"); }, "GPU33", "v1.0");
}

} // namespace Plm
