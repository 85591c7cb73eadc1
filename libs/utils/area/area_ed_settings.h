#pragma once

#include <cstdint>
#include <span>

namespace Sl {
class Saver;
class Loader;
} // namespace Sl

namespace Ple::Preview {

// Tool state of the painted-area editor, stored as the group "area_ed_set".
struct AreaEdSettings {
    enum EnumTool { ToolPaint = 0, ToolErase = 1, ToolMove = 2 };
    enum EnumBrush { BrushSoft = 0, BrushHard = 1 };

    int tool = ToolPaint;
    int brush = BrushHard;
    float brushRadius = 25.0f; // in area pixels

    void save(Sl::Saver& saver) const;
    // Throws the serializer's exceptions on damaged data or a newer group version, and then
    // leaves the settings unchanged.
    void load(Sl::Loader& loader);

    // The settings kept in a func_area block's editor data; the defaults when it holds none.
    static AreaEdSettings fromEditorData(std::span<const uint8_t> editorData);
};

} // namespace Ple::Preview
