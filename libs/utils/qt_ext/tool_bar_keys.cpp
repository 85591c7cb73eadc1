#include "qt_ext/tool_bar_keys.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <QVariant>

namespace QtExt {

namespace {

void giveButtonsTabFocus(QToolBar& bar)
{
    for (QAction* action : bar.actions()) {
        if (auto* button = qobject_cast<QAbstractButton*>(bar.widgetForAction(action))) {
            button->setFocusPolicy(Qt::TabFocus);
        }
    }
}

// Makes the buttons of actions added later Tab stops too, once the tool bar has made them.
class ToolBarKeys : public QObject {
public:
    explicit ToolBarKeys(QToolBar& bar)
        : QObject(&bar)
        , bar_(&bar)
    {
        bar.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar_ && event->type() == QEvent::ActionAdded) {
            QTimer::singleShot(0, this, [this] {
                if (bar_) {
                    giveButtonsTabFocus(*bar_);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QToolBar> bar_;
};

} // namespace

void reachToolBarByKeys(QToolBar& bar)
{
    giveButtonsTabFocus(bar);
    constexpr const char* Reached = "reachedByKeys";
    if (!bar.property(Reached).toBool()) {
        bar.setProperty(Reached, true);
        new ToolBarKeys(bar);
    }
}

} // namespace QtExt
