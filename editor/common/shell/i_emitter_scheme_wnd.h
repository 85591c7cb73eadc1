#pragma once

class QWidget;

namespace Ple {

// The emitter scheme as the main window reaches it; the program makes it through
// ToolWindows::emitterScheme.
class IEmitterSchemeWnd {
public:
    // The scheme's widget, which the "Emitter Scheme" dock holds.
    virtual QWidget* widget() = 0;
    // Follows a model change: the shown emitter's blocks and pop-ups, the view point and the emitter
    // guide panel; nothing while no emitter is shown.
    virtual void refresh() = 0;

protected:
    ~IEmitterSchemeWnd() = default;
};

} // namespace Ple
