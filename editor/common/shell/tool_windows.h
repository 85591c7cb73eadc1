#pragma once

#include <functional>

class QObject;
class QWidget;

namespace Ple {

class IEmitterSchemeWnd;
class IGuideWnd;
class IPreviewWnd;
class IPropsWnd;
class IResourceWnd;
class MainWnd;

// The windows of the main window's fixed docks that other areas of the editor provide. The program
// (editor/main) fills the factories, and the main window calls each once while it builds its docks,
// in dock order, with itself as the parent. The shell never includes a window: it reaches one
// through the interface its factory returns. An empty factory gives an empty widget named after
// the window's class.
struct ToolWindows {
    using Factory = std::function<QWidget*(MainWnd& wnd)>;

    std::function<IEmitterSchemeWnd*(MainWnd& wnd)> emitterScheme; // "EmitterWnd" of the "Emitter Scheme" dock
    std::function<IPreviewWnd*(MainWnd& wnd)> preview; // "PreviewWnd" of the "Preview" dock
    std::function<IResourceWnd*(MainWnd& wnd)> resource; // "ResourceWnd" of the "Emitters" dock
    Factory palette;       // "PaletteWnd" of the "Blocks Palette" dock
    std::function<IPropsWnd*(MainWnd& wnd)> properties; // "PropsWnd" of the "Properties" dock
    std::function<IGuideWnd*(MainWnd& wnd)> guide; // "EmitterGuide" of the "Emitter Guide" dock
    // Made last, after every dock window: the object that tells the guide which block the
    // properties panel shows (a child of the main window).
    std::function<QObject*(MainWnd& wnd)> propsEditingListener;
};

} // namespace Ple
