#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QEvent;
class QKeyEvent;
class QMenu;
class QWidget;

namespace Ple {

class DockManager;
class DockWidget;

// The main window by keys: F6 and Shift+F6 go round the docks on screen, Alt and a digit put the
// focus in a dock of the table (tool_docks.h), Tab passes over the docks that another tab covers,
// Shift+F10 opens the focus widget's context menu in every window of the program, and a focus that
// arrives by a key is scrolled into view.
class KeyboardNavigation : public QObject {
    Q_OBJECT

public:
    // projectDock gives the project dock Alt+1 reaches, or null when no project is open.
    KeyboardNavigation(DockManager& docks, std::function<DockWidget*()> projectDock);

    // Once the docks are built: appends Next and Previous window (F6, Shift+F6), then one entry per
    // dock of the table with its key, the keys working in every window of the program; from then on
    // each new focus is scrolled into view.
    void addDockActions(QMenu* windowsMenu);
    // The Windows menu's entries that show a dock and put the focus in it (Alt+1 to Alt+0), in the
    // order of the table.
    const QList<QAction*>& dockActions() const { return dockActions_; }

    // The docks on screen in the order F6 visits them: by column, then from top to bottom;
    // floating docks last.
    QList<DockWidget*> dockCycle() const;
    // The dock that holds the focus widget, or null.
    DockWidget* focusedDock() const;
    // Moves the focus into the next (or previous) dock of the cycle.
    void focusNextDock(bool forward);

    // Tab and Shift+Tab in the window: moves the focus to the next (or previous) control that takes
    // it by Tab, passing over docks covered by another tab and tab bars left without tabs; false
    // when no control takes it.
    bool focusNextPrevChild(bool next);

    // Sends the focus widget the context menu event the Menu key sends; whether it was taken.
    static bool openFocusContextMenu();
    // Scrolls each scroll area that holds the widget until the widget shows.
    static void revealFocusWidget(QWidget* widget);

protected:
    // Shift+F10 that no control took; the Alt of a dock's key kept from the menu bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the widget lies in a dock that is not on screen.
    bool isCovered(const QWidget* widget) const;
    // Alt pressed and released alone arms the menu bar (Qt's QMenuBar), which then takes the
    // focus. A screen reader's bridge hands each key on again once the reader has seen it, so that
    // the Alt of a dock's key (Alt down, the digit, Alt up) comes back after the dock took the
    // focus, as an Alt pressed and released alone: the overrides of that Alt press are kept from
    // the menu bar. Whether it was an Alt alone or the dock's is told by its time, which the bridge
    // keeps or clears.
    bool keepsFromMenuBar(const QKeyEvent& event);
    void noteDockKey();
    // A screen reader's bridge holds each key press until the reader has seen it, and hands it on
    // in order; a key's shortcut, though, acts as the key comes, before the keys still held (Ctrl+A
    // then Ctrl+C in a list copied what was selected before Ctrl+A). While a reader may listen, the
    // shortcut of a key from the window system waits for its press to be handed on (a press handed
    // on tries the shortcuts), behind the keys before it. Alt's chords keep their own way above.
    bool waitsForTheReader(const QKeyEvent& event) const;

    // The key whose shortcut waits for its press, until the press comes.
    int waitingKey_ = 0;

    // The window system's time of the Alt press whose override went on last, and whether no
    // other key without Alt has come from the window system since (the press still opens a
    // gesture of Alt and keys).
    unsigned long altPressTime_ = 0;
    bool altGestureOpen_ = false;
    // The time of the Alt press of the last dock key; 0 when none is kept.
    unsigned long dockKeyAltTime_ = 0;

    DockManager& docks_;
    std::function<DockWidget*()> projectDock_;
    QList<QAction*> dockActions_;
};

} // namespace Ple
