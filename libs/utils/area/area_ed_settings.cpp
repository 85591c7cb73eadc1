/*
 * Writes and restores the editor's tool, brush and radius as three values in one serializer group.
 * The read calls carry no names, so load must take the values in the order in which save writes
 * them.
 */
#include "utils/area/area_ed_settings.h"

#include "serializer/loader_bin_array.h"
#include "serializer/saver.h"

namespace Ple::Preview {

void AreaEdSettings::save(Sl::Saver& saver) const
{
    Sl::SaverGroup group("area_ed_set", saver, 0);
    saver.writeUInt8("tool", static_cast<uint8_t>(tool));
    saver.writeUInt8("brush", static_cast<uint8_t>(brush));
    saver.writeFloat("brush_radius", brushRadius);
}

void AreaEdSettings::load(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    // The values go into locals first and reach the members only after the last read, so an
    // exception in between changes nothing.
    uint8_t storedTool = 0;
    uint8_t storedBrush = 0;
    float storedRadius = 0.0f;
    loader.readUInt8(&storedTool);
    loader.readUInt8(&storedBrush);
    loader.readFloat(&storedRadius);
    tool = storedTool;
    brush = storedBrush;
    brushRadius = storedRadius;
}

AreaEdSettings AreaEdSettings::fromEditorData(std::span<const uint8_t> editorData)
{
    AreaEdSettings settings;
    if (!editorData.empty()) {
        Sl::LoaderBinArray loader(editorData.data(), static_cast<uint32_t>(editorData.size()));
        settings.load(loader);
    }
    return settings;
}

} // namespace Ple::Preview
