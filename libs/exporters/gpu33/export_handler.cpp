#include "exporters/gpu33/export_handler.h"

#include "exporters/gpu33/compile/system_export_compiler.h"

#include "particle_layout_model/export/gpu33_export_settings.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/path_helpers.h"

namespace Plm::GPU33::V1_0 {

namespace {

constexpr const char* Extension = "shader";

} // namespace

ExportHandler::ExportHandler(Project& project)
    : TextFileExportHandler(project, Extension)
{
}

ExportHandler::~ExportHandler() = default;

ExportSettings* ExportHandler::settings() const
{
    return project().settings().findExportSettingsOfType<ExportSettings>();
}

bool ExportHandler::isEnabled() const
{
    const ExportSettings* gpu33 = settings();
    return gpu33 && gpu33->isEnabled();
}

boost::filesystem::path ExportHandler::outputPath() const
{
    const ExportSettings* gpu33 = settings();
    return utils::makeAbsolutePath(gpu33 ? gpu33->exportPath() : boost::filesystem::path(), project().dir());
}

std::vector<std::pair<std::string, std::string>> ExportHandler::exportParameters(const ProjectResourceHandler&) const
{
    return {};
}

std::shared_ptr<Plm::SystemExportCompiler> ExportHandler::createSystemCompiler(System& system)
{
    return Plm::GPU33::SystemExportCompiler::create(system);
}

} // namespace Plm::GPU33::V1_0
