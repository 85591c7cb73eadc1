/*
 * Stores the C# export settings of both format versions through one shared pair of functions. Each
 * ExportSettings class overrides save and load to call that pair, so the base class's layout and
 * its saveTarget and loadTarget hooks play no part. The generic and Unity classes differ only in
 * the export folder they start with.
 */
#include "particle_layout_model/export/cs_export_settings.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Cs {

namespace {

// Numbered apart from the base class: here revision 1 adds the command and the textures together
// and 2 adds the scale, while the base needs 2 for the textures and 3 for the scale. The two
// loaders cannot stand in for each other.
constexpr uint32_t Revision = 2;
const char* const GenericFolder = "export_cs";
const char* const UnityFolder = "export_unity";

} // namespace

void saveCsSettings(Sl::Saver& saver, const CommonFileExportSettings& settings)
{
    Sl::SaverGroup group(saver, Revision);
    saver.writeBool(nullptr, settings.isEnabled());
    Sl::saveWString(nullptr, saver, settings.exportPath());
    saver.writeBool(nullptr, settings.isPostExportCmdEnabled());
    Sl::saveString(nullptr, saver, settings.postExportCmd());
    saver.writeBool(nullptr, settings.isTexturesEnabled());
    Sl::saveWString(nullptr, saver, settings.texturesDir());
    saver.writeUInt8(nullptr, settings.capacityScale());
}

void loadCsSettings(Sl::Loader& loader, CommonFileExportSettings& settings)
{
    Sl::LoaderGroup group(loader, Revision);
    bool flag = false;
    boost::filesystem::path path;
    loader.readBool(&flag);
    settings.setEnabled(flag);
    Sl::loadWString(loader, path);
    settings.setExportPath(path);
    // These defaults reach the setters when the stream is too old to hold the values: revision 0
    // turns command and textures off and sets the scale to 100, whatever the settings held before.
    bool commandEnabled = false;
    std::string command;
    bool texturesEnabled = false;
    boost::filesystem::path texturesDir;
    uint8_t scale = 100;
    if (group.version >= 1) {
        loader.readBool(&commandEnabled);
        Sl::loadString(loader, command);
        loader.readBool(&texturesEnabled);
        Sl::loadWString(loader, texturesDir);
    }
    if (group.version >= 2) {
        loader.readUInt8(&scale);
    }
    settings.setPostExportCmdEnabled(commandEnabled);
    settings.setPostExportCmd(std::move(command));
    settings.setTexturesEnabled(texturesEnabled);
    settings.setTexturesDir(std::move(texturesDir));
    settings.setCapacityScale(scale);
}

namespace V1_0 {

ExportSettings::ExportSettings(boost::filesystem::path exportPath)
    : CommonFileExportSettings(std::move(exportPath))
{
}

void ExportSettings::save(Sl::Saver& saver) const
{
    saveCsSettings(saver, *this);
}

void ExportSettings::load(Sl::Loader& loader)
{
    loadCsSettings(loader, *this);
}

// The folder is a relative path and applies until load or setExportPath replaces it.
ExportSettingsGeneric::ExportSettingsGeneric()
    : ExportSettings(GenericFolder)
{
}

ExportSettingsUnity::ExportSettingsUnity()
    : ExportSettings(UnityFolder)
{
}

} // namespace V1_0

namespace V1_1 {

ExportSettings::ExportSettings(boost::filesystem::path exportPath)
    : CommonFileExportSettings(std::move(exportPath))
{
}

// Writes the same layout as V1_0, so a change to saveCsSettings affects both versions.
void ExportSettings::save(Sl::Saver& saver) const
{
    saveCsSettings(saver, *this);
}

void ExportSettings::load(Sl::Loader& loader)
{
    loadCsSettings(loader, *this);
}

ExportSettingsGeneric::ExportSettingsGeneric()
    : ExportSettings(GenericFolder)
{
}

ExportSettingsUnity::ExportSettingsUnity()
    : ExportSettings(UnityFolder)
{
}

} // namespace V1_1

} // namespace Plm::Cs
