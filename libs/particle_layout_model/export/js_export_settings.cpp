/*
 * Writes the JavaScript target's settings in the layout of revision 6 and reads that layout and
 * the older ones. Loading branches on the revision found in the group: 5 and later share one field
 * order, while the older ones are read step by step, with defaults for what they lack. Values are
 * read by position, so each branch must consume exactly what its revision stored.
 */
#include "particle_layout_model/export/js_export_settings.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::Js::V1_0 {

namespace {

constexpr uint32_t Revision = 6;

int32_t readExportType(Sl::Loader& loader)
{
    uint8_t type = ExportSettings::Umd;
    loader.readUInt8(&type);
    return type;
}

} // namespace

ExportSettings::ExportSettings(boost::filesystem::path exportPath)
    : CommonFileExportSettings(std::move(exportPath))
{
}

void ExportSettings::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, Revision);
    saver.writeBool(nullptr, isEnabled());
    Sl::saveWString(nullptr, saver, exportPath());
    saver.writeBool(nullptr, isPostExportCmdEnabled());
    Sl::saveString(nullptr, saver, postExportCmd());
    saver.writeBool(nullptr, isTexturesEnabled());
    Sl::saveWString(nullptr, saver, texturesDir());
    // The cast keeps one byte: a type of 257 is stored as 1.
    saver.writeUInt8(nullptr, static_cast<uint8_t>(exportType_));
    saver.writeUInt8(nullptr, capacityScale());
}

void ExportSettings::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, Revision);
    const uint32_t revision = group.version;
    bool flag = false;
    boost::filesystem::path path;
    std::string text;
    loader.readBool(&flag);
    setEnabled(flag);
    Sl::loadWString(loader, path);
    setExportPath(path);
    if (revision >= 5) {
        loader.readBool(&flag);
        setPostExportCmdEnabled(flag);
        Sl::loadString(loader, text);
        setPostExportCmd(text);
        loader.readBool(&flag);
        setTexturesEnabled(flag);
        Sl::loadWString(loader, path);
        setTexturesDir(path);
        exportType_ = readExportType(loader);
        // Revision 5 stored no scale, so it gets 100, the value the older revisions get at the
        // end.
        uint8_t scale = 100;
        if (revision >= 6) {
            loader.readUInt8(&scale);
        }
        setCapacityScale(scale);
        return;
    }
    // Revision 0 has no type, 1 has a flag for Xhr, and 2 to 4 have the byte.
    if (revision == 0) {
        exportType_ = Umd;
    } else if (revision == 1) {
        loader.readBool(&flag);
        exportType_ = flag ? Xhr : Umd;
    } else {
        exportType_ = readExportType(loader);
    }
    if (revision >= 3) {
        // These revisions stored the command alone; a command means it runs.
        Sl::loadString(loader, text);
        setPostExportCmdEnabled(!text.empty());
        setPostExportCmd(text);
    } else {
        resetPostExportCmd();
    }
    if (revision >= 4) {
        loader.readBool(&flag);
        setTexturesEnabled(flag);
        Sl::loadWString(loader, path);
        setTexturesDir(path);
    } else {
        resetTextures();
    }
    setCapacityScale(100);
}

void ExportSettings::saveTarget(Sl::Saver& saver) const
{
    // save and load above do not go through this pair; they place the type among the common values
    // themselves.
    saver.writeUInt8(nullptr, static_cast<uint8_t>(exportType_));
}

void ExportSettings::loadTarget(Sl::Loader& loader, uint32_t /*revision*/)
{
    exportType_ = readExportType(loader);
}

} // namespace Plm::Js::V1_0
