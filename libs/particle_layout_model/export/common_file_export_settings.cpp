/*
 * Stores the settings shared by file-writing targets and reads them back at older revisions. save
 * writes the common values and then calls saveTarget; load follows the same order, resets what the
 * stored revision lacks and ends with loadTarget.
 */
#include "particle_layout_model/export/common_file_export_settings.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm {

namespace {

constexpr uint32_t CommonRevision = 3;

} // namespace

CommonFileExportSettings::CommonFileExportSettings(boost::filesystem::path exportPath)
    : exportPath_(std::move(exportPath))
{
}

// 0 becomes 1, 60 stays and 250 becomes 100.
uint8_t CommonFileExportSettings::clampCapacityScale(uint8_t percent)
{
    if (percent == 0) {
        return 1;
    }
    return percent > 100 ? 100 : percent;
}

void CommonFileExportSettings::save(Sl::Saver& saver) const
{
    // The group carries the sum: a targetRevision of 2 writes 5, and loadTarget is handed that 5,
    // not the 2. A subclass has to allow for the common part in its tests.
    Sl::SaverGroup group(saver, CommonRevision + targetRevision());
    saver.writeBool(nullptr, enabled_);
    Sl::saveWString(nullptr, saver, exportPath_);
    saver.writeBool(nullptr, postExportCmdEnabled_);
    Sl::saveString(nullptr, saver, postExportCmd_);
    saver.writeBool(nullptr, texturesEnabled_);
    Sl::saveWString(nullptr, saver, texturesDir_);
    saver.writeUInt8(nullptr, capacityScale_);
    saveTarget(saver);
}

void CommonFileExportSettings::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, CommonRevision + targetRevision());
    const uint32_t revision = group.version;
    loader.readBool(&enabled_);
    Sl::loadWString(loader, exportPath_);
    if (revision >= 1) {
        loader.readBool(&postExportCmdEnabled_);
        Sl::loadString(loader, postExportCmd_);
    } else {
        // Resetting matters when the object already holds a command from before the load.
        resetPostExportCmd();
    }
    if (revision >= 2) {
        loader.readBool(&texturesEnabled_);
        Sl::loadWString(loader, texturesDir_);
    } else {
        resetTextures();
    }
    if (revision >= 3) {
        uint8_t scale = 100;
        loader.readUInt8(&scale);
        // Goes through the setter so that a stored byte outside 1 to 100 is clamped.
        setCapacityScale(scale);
    } else {
        capacityScale_ = 100;
    }
    loadTarget(loader, revision);
}

// Empty for targets without fields of their own. An override here needs a loadTarget that reads
// the same fields in the same order.
void CommonFileExportSettings::saveTarget(Sl::Saver& /*saver*/) const {}

void CommonFileExportSettings::loadTarget(Sl::Loader& /*loader*/, uint32_t /*revision*/) {}

uint32_t CommonFileExportSettings::targetRevision() const
{
    return 0;
}

void CommonFileExportSettings::resetPostExportCmd()
{
    postExportCmdEnabled_ = false;
    postExportCmd_.clear();
}

void CommonFileExportSettings::resetTextures()
{
    texturesEnabled_ = false;
    texturesDir_.clear();
}

} // namespace Plm
