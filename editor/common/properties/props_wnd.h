#pragma once

#include "common/shell/i_props_wnd.h"

#include <QWidget>

namespace Ple {

class MainWnd;
class PropertyBrowser;
class PropertyBrowserObject;

// The content of the "Properties" dock: the panel's browser, filling the widget. It hands the
// folder of every effect that the main window opens to the browser's path pickers.
class PropsWnd : public QWidget, public IPropsWnd {
    Q_OBJECT

public:
    // A child of the main window, which the browser receives as its main window.
    explicit PropsWnd(MainWnd* mainWnd);
    ~PropsWnd() override;

    QWidget* widget() override { return this; }
    void refresh() override;
    PropertyBrowser* propertyBrowser() const override { return browser_; }
    // Shows the object in the browser; editors reach the browser directly.
    void setObject(PropertyBrowserObject* object);

private:
    PropertyBrowser* browser_;
};

} // namespace Ple
