/*
 * Connects a project's JavaScript settings to the export steps: it turns them into name and value
 * parameters, passes the effect's text on to the shared file export, and creates the compiler for
 * a system. The settings are fetched inside each call and not stored here.
 */
#include "exporters/js/export_handler.h"

#include "exporters/js/system_export_compiler.h"

#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include <string>

namespace Plm::Js::V1_0 {

namespace {

constexpr const char* Extension = "js";

} // namespace

ExportHandler::ExportHandler(Project& project)
    : SettingsFileExportHandler(project, Extension)
{
}

ExportHandler::~ExportHandler() = default;

std::vector<std::pair<std::string, std::string>> ExportHandler::exportParameters(
    const ProjectResourceHandler& resource) const
{
    std::vector<std::pair<std::string, std::string>> parameters;
    const ExportSettings* js = settings();
    // Without settings the list stays empty; no defaults are filled in.
    if (!js) {
        return parameters;
    }
    switch (js->exportType()) {
    case ExportSettings::Umd: parameters.emplace_back("className", className(resource)); break;
    case ExportSettings::Es6: parameters.emplace_back("type", "ES6"); break;
    default: break;
    }
    // Independent of the export type, so it also applies to types that add nothing above.
    if (js->capacityScale() != 100) {
        parameters.emplace_back("capacityScale", std::to_string(js->capacityScale()));
    }
    return parameters;
}

std::string ExportHandler::exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                       ExportSupervisor* supervisor)
{
    return exportWithFollowUps(resource, std::move(text), settings(), supervisor);
}

std::shared_ptr<Plm::SystemExportCompiler> ExportHandler::createSystemCompiler(System& system)
{
    // Inside this namespace the unqualified name is the JavaScript compiler; the return type names
    // the framework's class. It is compiled before it is handed out, so callers need not do so.
    auto compiler = std::make_shared<SystemExportCompiler>(system);
    compiler->compile();
    return compiler;
}

} // namespace Plm::Js::V1_0
