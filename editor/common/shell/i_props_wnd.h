#pragma once

class QWidget;

namespace Ple {

class PropertyBrowser;

// The properties panel as the main window and the object editors reach it; the program makes
// it through ToolWindows::properties.
class IPropsWnd {
public:
    // The panel's widget, which the "Properties" dock holds.
    virtual QWidget* widget() = 0;
    // Re-reads the shown object's rows when its revision changed; drops an object that is no
    // longer valid.
    virtual void refresh() = 0;
    // The browser in which the object editors show themselves; the panel keeps it.
    virtual PropertyBrowser* propertyBrowser() const = 0;

protected:
    ~IPropsWnd() = default;
};

} // namespace Ple
