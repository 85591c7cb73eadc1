#pragma once

class QObject;

namespace Ple {

// An editor that shows one object in the properties panel while it is the main window's current
// editor (MainWnd::setCurrentObjectPropsEditor); only the main window starts and finishes it.
class IObjectPropsEditor {
public:
    // Shows the editor's object; false when the editor refused to start (it then shows nothing).
    virtual bool startEdit() = 0;
    // Ends editing and empties the panel; does nothing when the editor is not editing.
    virtual void finishEdit() = 0;
    // The editor as a QObject: its destroyed signal tells the main window that it is gone.
    virtual QObject* editorObject() = 0;

protected:
    ~IObjectPropsEditor() = default;
};

} // namespace Ple
