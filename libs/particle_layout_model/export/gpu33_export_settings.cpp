/*
 * Saving and loading mirror each other call by call: the values carry no names, so their order
 * alone tells them apart and must change in both methods together.
 */
#include "particle_layout_model/export/gpu33_export_settings.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"

namespace Plm::GPU33::V1_0 {

ExportSettings::ExportSettings(boost::filesystem::path exportPath)
    : exportPath_(std::move(exportPath))
{
}

void ExportSettings::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group(saver, 0);
    saver.writeBool(nullptr, enabled_);
    Sl::saveWString(nullptr, saver, exportPath_);
}

// The path is read straight into the member.
void ExportSettings::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    loader.readBool(&enabled_);
    Sl::loadWString(loader, exportPath_);
}

} // namespace Plm::GPU33::V1_0
