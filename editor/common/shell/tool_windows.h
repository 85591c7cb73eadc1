#pragma once

#include <functional>

class QWidget;

namespace Ple {

class MainWnd;

// The windows of the main window's fixed docks that other areas of the editor provide. The program
// (editor/main) fills the factories, and the main window calls each once while it builds its docks,
// in dock order, with itself as the parent. The shell never includes a window: it reaches one
// through the interface its factory returns. An empty factory gives an empty widget named after
// the window's class.
struct ToolWindows {
    using Factory = std::function<QWidget*(MainWnd& wnd)>;

    Factory emitterScheme; // "EmitterWnd" of the "Emmiter Scheme" dock
    Factory preview;       // "PreviewWnd" of the "Preview" dock
    Factory resource;      // "ResourceWnd" of the "Emitters" dock
    Factory palette;       // "PaletteWnd" of the "Blocks Palette" dock
    Factory properties;    // "PropsWnd" of the "Properties" dock
    Factory guide;         // "EmitterGuide" of the "Emitter Guide" dock
};

} // namespace Ple
