/*
 * Plugs the GPU33 compiler into the settings-file export, with "shader" as the extension and no
 * parameters.
 */
#include "exporters/gpu33/export_handler.h"

#include "exporters/gpu33/compile/system_export_compiler.h"

namespace Plm::GPU33::V1_0 {

namespace {

constexpr const char* Extension = "shader";

} // namespace

ExportHandler::ExportHandler(Project& project)
    : SettingsFileExportHandler(project, Extension)
{
}

ExportHandler::~ExportHandler() = default;

std::vector<std::pair<std::string, std::string>> ExportHandler::exportParameters(const ProjectResourceHandler&) const
{
    return {};
}

// The return type needs its Plm:: prefix: the bare name would find the GPU33 class first and break
// the override.
std::shared_ptr<Plm::SystemExportCompiler> ExportHandler::createSystemCompiler(System& system)
{
    return Plm::GPU33::SystemExportCompiler::create(system);
}

} // namespace Plm::GPU33::V1_0
