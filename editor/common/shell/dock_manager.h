#pragma once

#include <QDockWidget>
#include <QList>
#include <QStringList>

class QMainWindow;
class QTabBar;

namespace Ple {

// A tool window of the main window: a QDockWidget with the features the editor's docks use.
class DockWidget : public QDockWidget {
    Q_OBJECT

public:
    enum Feature {
        DockWidgetClosable = 0x1,
        DockWidgetDeleteOnClose = 0x8,
        // A close request emits closeRequested and leaves the dock open.
        CustomCloseHandling = 0x10,
    };
    enum InsertMode { AutoScrollArea = 0, ForceNoScrollArea = 2 };

    explicit DockWidget(const QString& title, QWidget* parent = nullptr);

    void setFeature(Feature feature, bool on);
    bool hasFeature(Feature feature) const { return (features_ & feature) != 0; }
    // The content, wrapped in a scroll area for AutoScrollArea.
    void setWidget(QWidget* widget, InsertMode mode);
    // The content as given to setWidget.
    QWidget* contentWidget() const { return content_; }

    // Shown in the dock's tab and title bar.
    void setTabToolTip(const QString& text);
    QString tabToolTip() const { return tabToolTip_; }
    // Shows (and raises) or hides the dock.
    void toggleView(bool open);
    // Whether the dock is on screen: shown, and the current tab where it shares a tab bar (a dock
    // behind another tab stays a visible widget, covered).
    bool isOnScreen() const { return onScreen_ && isVisible(); }
    // Puts the focus on the content's focus proxy when it has one that takes the focus by Tab (the
    // control the dock's key always reaches), else on the dock's last focused control, else on its
    // first control that takes the focus by Tab, else on the content itself; shows and raises the
    // dock first.
    void focusContent();

Q_SIGNALS:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int features_ = DockWidgetClosable;
    QWidget* content_ = nullptr;
    QString tabToolTip_;
    bool onScreen_ = false;
};

// The dock layout of a main window: docks placed, split and tabbed, and the saved state. The tab
// bars the window makes for docks sharing a place are Tab stops, each named by the docks it
// switches.
class DockManager : public QObject {
    Q_OBJECT

public:
    explicit DockManager(QMainWindow* window);

    QMainWindow* window() const { return window_; }

    void addDockWidget(Qt::DockWidgetArea area, DockWidget* dock);
    // Places second after first (right of it or below it), taking part of first's space.
    void splitDockWidget(DockWidget* first, DockWidget* second, Qt::Orientation orientation);
    // Places dock before target (left of it or above it).
    void insertDockBefore(DockWidget* target, DockWidget* dock, Qt::Orientation orientation);
    void addDockAsTab(DockWidget* existing, DockWidget* dock);
    void removeDockWidget(DockWidget* dock);
    // Sizes are proportions of the space the docks share.
    void resizeDocks(const QList<DockWidget*>& docks, const QList<int>& proportions, Qt::Orientation orientation);

    // Whether the dock is docked in the window (not floating, not hidden).
    bool hasDockArea(const DockWidget* dock) const;
    QList<DockWidget*> dockWidgets() const;
    QList<DockWidget*> floatingWidgets() const;
    DockWidget* findDockWidget(const QString& objectName) const;

    QByteArray saveState(int version) const;
    // Docks a saved layout floats as a tab group float one by one.
    bool restoreState(const QByteArray& state, int version);

    // Gives the window's dock tabs the tool tips of their docks.
    void refreshTabToolTips();

    // The accessible name of a tab bar of docks with these titles, in the order of its tabs.
    static QString tabBarName(const QStringList& titles);

protected:
    // Names each tab bar the window makes, and names it again once the window's layout has changed
    // its tabs and whenever it takes the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void floatGroupedDocks();
    void nameTabBar(QTabBar& bar) const;
    void nameTabBars() const;

    QMainWindow* window_;
    bool namingPosted_ = false;
};

} // namespace Ple
