/*
 * Keeps a project's view and path settings together with one settings object per registered
 * exporter, found by exporter id. The constructors create those objects first, because loading and
 * assigning only fill entries that exist. The absolute resource and texture directories are
 * derived from the stored paths and the project directory, so they are recomputed whenever one of
 * these changes. Loading accepts several older layouts and brings old exporter ids to their
 * current form.
 */
#include "particle_layout_model/project/project_settings.h"

#include "particle_layout_model/export/export_settings.h"
#include "particle_layout_model/export/exporter_registry.h"

#include "serializer/loader.h"
#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"
#include "serializer/saver_bin_flex.h"
#include "serializer/value_helpers.h"
#include "utils/io/path_helpers.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <vector>

namespace Plm {

namespace {

constexpr uint32_t Revision = 7;
constexpr uint32_t ExportListRevision = 7;

// Ids as older files store them, with the ids the exporters are looked up by now.
const std::map<std::string, std::string> legacyExportIdMap = {
    {"Js", "Js.v1_0"},
    {"CsGeneric", "CsGeneric.v1_0"},
    {"CsUnity", "CsUnity.v1_0"},
};

// The settings are held as int but stored in one byte, so only 0 to 255 survive a save and load.
int readUInt8AsInt(Sl::Loader& loader)
{
    uint8_t value = 0;
    loader.readUInt8(&value);
    return value;
}

} // namespace

// An id without an entry comes back unchanged: "Js" gives "Js.v1_0", and "Js.v1_0" gives itself.
std::string mapLegacyExportId(const std::string& id)
{
    const auto found = legacyExportIdMap.find(id);
    return found == legacyExportIdMap.end() ? id : found->second;
}

ProjectSettings::ProjectSettings(boost::filesystem::path projectDir)
    : projectDir_(std::move(projectDir))
{
    updateDirs();
    createDefaultExportSettings();
}

ProjectSettings::ProjectSettings(boost::filesystem::path projectDir, LoadingTag)
    : projectDir_(std::move(projectDir))
    , resourcesPath_()
    , texturesPath_()
{
    // The directories are left for load, which ends with updateDirs. The export settings must
    // exist before it, since a stored body without a matching entry is skipped.
    createDefaultExportSettings();
}

ProjectSettings::ProjectSettings(boost::filesystem::path projectDir, Sl::Loader& loader)
    : ProjectSettings(std::move(projectDir), LoadingTag{})
{
    load(loader);
}

ProjectSettings::~ProjectSettings() = default;

void ProjectSettings::setProjectDir(boost::filesystem::path dir)
{
    projectDir_ = std::move(dir);
    updateDirs();
}

void ProjectSettings::setResourcesPath(boost::filesystem::path path)
{
    resourcesPath_ = std::move(path);
    resourcesDir_ = utils::makeAbsolutePath(resourcesPath_, projectDir_);
}

void ProjectSettings::setTexturesPath(boost::filesystem::path path)
{
    texturesPath_ = std::move(path);
    texturesDir_ = utils::makeAbsolutePath(texturesPath_, projectDir_);
}

ExportSettings* ProjectSettings::findExportSettings(const std::string& id) const
{
    const auto found = exportSettings_.find(id);
    return found == exportSettings_.end() ? nullptr : found->second.get();
}

std::unique_ptr<ProjectSettings> ProjectSettings::clone() const
{
    // The constructor gives the copy its own export settings objects, which assign then fills.
    auto copy = std::make_unique<ProjectSettings>(projectDir_);
    copy->assign(*this);
    return copy;
}

// The project directory is not taken over: the copied paths are resolved against this object's own
// directory. Export settings that exist only in the other object are ignored, and those only here
// keep their values.
void ProjectSettings::assign(const ProjectSettings& other)
{
    reservedFlag_ = other.reservedFlag_;
    projection_ = other.projection_;
    perspAngle_ = other.perspAngle_;
    perspType_ = other.perspType_;
    flippedY_ = other.flippedY_;
    flippedZ_ = other.flippedZ_;
    rendererType_ = other.rendererType_;
    autoRefresh_ = other.autoRefresh_;
    if (&other != this) {
        resourcesPath_ = other.resourcesPath_;
        texturesPath_ = other.texturesPath_;
    }
    updateDirs();
    for (const auto& [id, settings] : other.exportSettings_) {
        ExportSettings* target = findExportSettings(id);
        if (!target || target == settings.get()) {
            continue;
        }
        // Copies through an in-memory save and load, so the concrete exporter settings type need
        // not be known here. Host byte order is enough because the bytes never leave the process.
        Sl::SaverBinFlex saver(Sl::EnumByteOrder::Host, true);
        settings->save(saver);
        const std::vector<uint8_t> bytes = saver.bytes();
        Sl::LoaderBinArray loader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        target->load(loader);
    }
}

void ProjectSettings::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group("project_settings", saver, Revision);
    saver.writeBool(nullptr, reservedFlag_);
    saver.writeUInt8("projection", static_cast<uint8_t>(projection_));
    saver.writeFloat("proj_persp_angle", perspAngle_);
    saver.writeUInt8("proj_persp_type", static_cast<uint8_t>(perspType_));
    saver.writeBool("flipped_y", flippedY_);
    saver.writeBool("flipped_z", flippedZ_);
    Sl::saveWString("resources_path", saver, resourcesPath_);
    Sl::saveWString("textures_path", saver, texturesPath_);
    saver.writeUInt8("renderer_type", static_cast<uint8_t>(rendererType_));
    saver.writeBool(nullptr, autoRefresh_);
    // The export list is a group of its own with its own revision: a count, then an id and a
    // settings body for each entry.
    Sl::SaverGroup list(saver, ExportListRevision);
    saver.writeUInt32(nullptr, static_cast<uint32_t>(exportSettings_.size()));
    for (const auto& [id, settings] : exportSettings_) {
        Sl::saveString(nullptr, saver, id);
        settings->save(saver);
    }
}

void ProjectSettings::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    const uint32_t revision = group.version;
    // Fields that a revision lacks are not read and keep the value they had before the load.
    if (revision >= 5) {
        loader.readBool(&reservedFlag_);
    }
    projection_ = readUInt8AsInt(loader);
    loader.readFloat(&perspAngle_);
    perspType_ = readUInt8AsInt(loader);
    loader.readBool(&flippedY_);
    loader.readBool(&flippedZ_);
    Sl::loadWString(loader, resourcesPath_);
    // From revision 4 the textures path comes before the export list; in older files it follows
    // the export bodies.
    if (revision >= 4) {
        Sl::loadWString(loader, texturesPath_);
        if (revision >= 6) {
            rendererType_ = readUInt8AsInt(loader);
        }
        if (revision >= 7) {
            loader.readBool(&autoRefresh_);
        }
        Sl::LoaderGroup list(loader, ExportListRevision);
        uint32_t count = 0;
        loader.readUInt32(&count);
        for (uint32_t i = 0; i < count; ++i) {
            loadExportSettingsBody(loader, Sl::loadString(loader), true);
        }
    } else {
        // Older files hold export bodies in fixed positions without ids. Revision 0 has one group,
        // which is skipped; revision 1 has "Js" and "CsGeneric"; revision 2 adds "CsUnity";
        // revision 3 has a fourth group, skipped so that the textures path is read from the right
        // place.
        if (revision == 0) {
            loader.skipGroup();
        } else {
            loadExportSettingsBody(loader, "Js", false);
            loadExportSettingsBody(loader, "CsGeneric", false);
            if (revision >= 2) {
                loadExportSettingsBody(loader, "CsUnity", false);
            }
            if (revision == 3) {
                loader.skipGroup();
            }
        }
        Sl::loadWString(loader, texturesPath_);
    }
    updateDirs();
}

void ProjectSettings::createDefaultExportSettings()
{
    for (const auto& [id, info] : ExporterRegistry::instance()) {
        std::unique_ptr<ExportSettings> settings = info.settingsFactory();
        // An entry that already exists is kept, so a repeated call would not reset settings.
        if (exportSettings_.count(id) == 0) {
            exportSettings_.emplace(id, std::move(settings));
        }
    }
}

void ProjectSettings::updateDirs()
{
    resourcesDir_ = utils::makeAbsolutePath(resourcesPath_, projectDir_);
    texturesDir_ = utils::makeAbsolutePath(texturesPath_, projectDir_);
}

void ProjectSettings::loadExportSettingsBody(Sl::Loader& loader, const std::string& storedId, bool warnUnknown)
{
    const std::string id = mapLegacyExportId(storedId);
    if (ExportSettings* settings = findExportSettings(id)) {
        settings->load(loader);
        return;
    }
    // Only ids read from a file are reported; the fixed names of the old layouts are skipped
    // silently.
    if (warnUnknown) {
        spdlog::warn("Unknown export settings id: {}", id);
    }
    // The body must be passed over even when nobody takes it, or the next read would start inside
    // it.
    loader.skipGroup();
}

} // namespace Plm
