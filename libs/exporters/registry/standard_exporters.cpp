#include "exporters/registry/standard_exporters.h"

#include "exporters/js/export_handler.h"

#include "particle_layout_model/export/exporter_registry.h"
#include "particle_layout_model/export/js_export_settings.h"

#include <memory>

namespace Plm {

void registerStandardExportFactories()
{
    ExporterRegistry& registry = ExporterRegistry::instance();
    registry.registerExporter(
        "Js.v1_0", [](Project& project) { return std::make_unique<Js::V1_0::ExportHandler>(project); },
        [] { return std::make_unique<Js::V1_0::ExportSettings>("export_js"); }, "Js", "v1.0");
}

} // namespace Plm
