#include "exporters/gpu33/exporter_program/export_effect.h"

#include "exporters/gpu33/compile/system_export_compiler.h"
#include "exporters/gpu33/writer/effect_source_writer.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/export/emitter_export_compiler_base.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

#include "serializer/exceptions.h"

#include <memory>
#include <string>
#include <sstream>
#include <stdexcept>

namespace Plm::GPU33::V1_0 {

namespace {

ExportedEffect refused(std::vector<std::string> messages)
{
    ExportedEffect result;
    result.messages = std::move(messages);
    return result;
}

// The effect's errors, then those of each refused emitter under its name.
std::vector<std::string> compilerMessages(const Plm::SystemExportCompiler& compiler)
{
    std::vector<std::string> messages = compiler.errorMessages();
    for (const auto& failed : compiler.failedEmitterCompilers()) {
        const std::string emitter = "Emitter \"" + failed->emitter().name() + "\": ";
        const std::vector<std::string> own = failed->messages();
        if (own.empty()) {
            messages.push_back(emitter + "the GPU33 target can't export it.");
        }
        for (const std::string& message : own) {
            messages.push_back(emitter + message);
        }
    }
    if (messages.empty() && !compiler.canExport()) {
        messages.push_back("The effect has no emitter that the GPU33 target can export.");
    }
    return messages;
}

} // namespace

ExportedEffect exportEffect(const std::vector<uint8_t>& bytes)
{
    std::shared_ptr<Plm::ProjectResourceHandler> handler;
    try {
        handler = Plm::ProjectResourceHandler::readBytes(bytes);
    } catch (const Sl::OldLoaderVersionException&) {
        return refused({"The effect was saved by a newer version of the editor."});
    } catch (const Sl::Exception&) {
        return refused({"The effect file is corrupted."});
    }
    Plm::ProjectResourceSystem* resource = handler->resource()->asSystemResource();
    if (!resource) {
        return refused({"The file holds no effect."});
    }
    const std::shared_ptr<Plm::GPU33::SystemExportCompiler> compiler =
        Plm::GPU33::SystemExportCompiler::create(resource->system());
    std::vector<std::string> messages = compilerMessages(*compiler);
    if (!messages.empty()) {
        return refused(std::move(messages));
    }
    ExportedEffect result;
    try {
        std::ostringstream out;
        Plm::GPU33::writeEffectSource(out, *compiler, false, false);
        // Lines end in '\n' alone, as the editor writes the export file.
        result.text = out.str();
        std::erase(result.text, '\r');
    } catch (const std::exception& error) {
        return refused({std::string("The effect can't be written: ") + error.what()});
    }
    result.exported = true;
    return result;
}

} // namespace Plm::GPU33::V1_0
