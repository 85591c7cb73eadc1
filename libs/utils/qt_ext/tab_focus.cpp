/*
 * Finds where Tab would take the focus by walking Qt's focus chain and testing each widget on the
 * way; the focus itself does not move.
 */
#include "qt_ext/tab_focus.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

namespace QtExt {

bool isTabStop(const QWidget& widget)
{
    const Qt::FocusPolicy byTab = QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls
                                      ? Qt::TabFocus
                                      : Qt::StrongFocus;
    // All bits of the mask must be there: StrongFocus is 11, so a widget with TabFocus alone gives
    // 1 & 11 = 1 and is no stop, while WheelFocus (15) gives 11 and passes.
    return !widget.isWindow() && (widget.focusPolicy() & byTab) == byTab && !widget.focusProxy()
           && widget.isVisibleTo(widget.window()) && widget.isEnabled();
}

QWidget* nextTabStop(const QWidget& from, bool next, const std::function<bool(const QWidget&)>& accept)
{
    const QWidget* window = from.window();
    // The chain is a ring; the bound only guards against one that a widget left broken.
    constexpr int MaxSteps = 100000;
    QWidget* w = const_cast<QWidget*>(&from);
    for (int step = 0; step < MaxSteps; ++step) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        // Back at the start, the round is complete: the starting widget is never its own answer,
        // even when it is a Tab stop.
        if (!w || w == &from) {
            return nullptr;
        }
        // accept comes last, so it is asked only about Tab stops of this window.
        if (w->window() == window && isTabStop(*w) && (!accept || accept(*w))) {
            return w;
        }
    }
    return nullptr;
}

} // namespace QtExt
