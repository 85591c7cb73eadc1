/*
 * Implements a C# export target on top of the common text file handler. The flavour given at
 * construction and the version given as template argument together choose the settings class, the
 * identifiers and the file naming. exportSystem() is the entry for writing: it first looks for a
 * file name clash among the records and only then hands the text and the current settings to the
 * common export steps. Settings are looked up on each call, so nothing here goes stale when the
 * project's settings change.
 */
#include "exporters/cs/export_handler.h"

#include "exporters/cs/system_export_compiler.h"

#include "particle_layout_model/export/cs_export_settings.h"
#include "particle_layout_model/export/export_output.h"
#include "particle_layout_model/project/project.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_settings.h"

#include "utils/io/path_helpers.h"

#include <fmt/format.h>

#include <string>

namespace fs = boost::filesystem;

namespace Plm::Cs {

namespace {

constexpr const char* Extension = "cs";

// What tells the versions apart besides their rules.
template <FormatVersion Version>
struct VersionNames;

// The primary template is only declared, so using a version without a specialisation stops the
// build.
template <>
struct VersionNames<FormatVersion::V1_0> {
    using GenericSettings = V1_0::ExportSettingsGeneric;
    using UnitySettings = V1_0::ExportSettingsUnity;
    static constexpr const char* Version = "1.0";
    static constexpr const char* GenericId = "cs.v1_0.exporter";
    static constexpr const char* UnityId = "cs.v1_0.exporter.unity";
};

template <>
struct VersionNames<FormatVersion::V1_1> {
    using GenericSettings = V1_1::ExportSettingsGeneric;
    using UnitySettings = V1_1::ExportSettingsUnity;
    static constexpr const char* Version = "1.1";
    static constexpr const char* GenericId = "cs.v1_1.exporter";
    static constexpr const char* UnityId = "cs.v1_1.exporter.unity";
};

} // namespace

template <FormatVersion Version>
BasicExportHandler<Version>::BasicExportHandler(Project& project, int32_t flavour)
    : TextFileExportHandler(project, Extension)
    , flavour_(flavour)
{
}

template <FormatVersion Version>
BasicExportHandler<Version>::~BasicExportHandler() = default;

template <FormatVersion Version>
CommonFileExportSettings* BasicExportHandler<Version>::settings() const
{
    using Names = VersionNames<Version>;
    const ProjectSettings& projectSettings = project().settings();
    if (isUnity()) {
        return projectSettings.findExportSettingsOfType<typename Names::UnitySettings>();
    }
    return projectSettings.findExportSettingsOfType<typename Names::GenericSettings>();
}

template <FormatVersion Version>
bool BasicExportHandler<Version>::isEnabled() const
{
    const CommonFileExportSettings* cs = settings();
    // A project without settings of this flavour counts as disabled.
    return cs && cs->isEnabled();
}

template <FormatVersion Version>
fs::path BasicExportHandler<Version>::outputPath() const
{
    const CommonFileExportSettings* cs = settings();
    // Without settings the path is empty, and the result then comes from the project folder alone.
    return utils::makeAbsolutePath(cs ? cs->exportPath() : fs::path(), project().dir());
}

template <FormatVersion Version>
std::string BasicExportHandler<Version>::exporterVersion() const
{
    return VersionNames<Version>::Version;
}

template <FormatVersion Version>
const char* BasicExportHandler<Version>::exporterId() const
{
    return isUnity() ? VersionNames<Version>::UnityId : VersionNames<Version>::GenericId;
}

template <FormatVersion Version>
std::string BasicExportHandler<Version>::className(const ProjectResourceHandler& resource) const
{
    // A common class name "Smoke" becomes "Effect_Smoke".
    return "Effect_" + TextFileExportHandler::className(resource);
}

template <FormatVersion Version>
fs::path BasicExportHandler<Version>::exportFilePath(const ProjectResourceHandler& resource) const
{
    if (isUnity()) {
        // "Effect_Smoke" gives "Effect_Smoke.cs" with no folder, so resources in different folders
        // can end up with one name; fileNameClash() catches that.
        return className(resource) + "." + extension();
    }
    return TextFileExportHandler::exportFilePath(resource);
}

template <FormatVersion Version>
std::vector<std::pair<std::string, std::string>> BasicExportHandler<Version>::exportParameters(
    const ProjectResourceHandler& resource) const
{
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"className", className(resource)},
        {"type", isUnity() ? "unity" : "generic"},
    };
    const CommonFileExportSettings* cs = settings();
    // A scale of 150 adds ("capacityScale", "150"); missing settings leave the pair out, just as
    // 100 does.
    if (cs && cs->capacityScale() != 100) {
        parameters.emplace_back("capacityScale", std::to_string(cs->capacityScale()));
    }
    return parameters;
}

template <FormatVersion Version>
std::string BasicExportHandler<Version>::fileNameClash(const ProjectResourceHandler& resource) const
{
    const fs::path name = exportedFileName(resource);
    if (name.empty()) {
        return {};
    }
    // The walk stops at the resource's own record, so only earlier ones can clash. If A and B, in
    // that order, share a name, A exports and B gets the message. A resource without a record is
    // compared with all of them.
    for (const auto& [path, record] : records()) {
        if (path == resource.path()) {
            break;
        }
        if (record.fileName == name) {
            // The owner is shown relative to the resources folder, or by its recorded path when no
            // relative one can be formed.
            const fs::path owner =
                utils::makeRelativePath(project().settings().resourcesDir(), path).value_or(path);
            return fmt::format("Export file name \"{0}\" is already used by \"{1}\"", name.generic_string(),
                               owner.generic_string());
        }
    }
    return {};
}

template <FormatVersion Version>
std::string BasicExportHandler<Version>::exportSystem(const ProjectResourceHandler& resource, std::vector<uint8_t> text,
                                                     ExportSupervisor* supervisor)
{
    std::string log = fileNameClash(resource);
    // Returning before the write keeps the earlier resource's file from being overwritten.
    if (!log.empty()) {
        return log;
    }
    return exportWithFollowUps(resource, std::move(text), settings(), supervisor);
}

template <FormatVersion Version>
std::shared_ptr<Plm::SystemExportCompiler> BasicExportHandler<Version>::createSystemCompiler(System& system)
{
    auto compiler = std::make_shared<BasicSystemExportCompiler<Version>>(system);
    // No outcome is examined here; the caller gets the compiler either way and reads the results
    // from it.
    compiler->compile();
    return compiler;
}

// The member bodies are visible only in this source file and the header declares these instances
// extern, so a further version needs its own line here as well as its VersionNames.
template class BasicExportHandler<FormatVersion::V1_0>;
template class BasicExportHandler<FormatVersion::V1_1>;

} // namespace Plm::Cs
