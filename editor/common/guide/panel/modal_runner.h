#pragma once

#include <QVariant>

class QAction;
class QDialog;
class QMenu;
class QPoint;

namespace Ple::Eg {

// How the guide's editors run their modal menus and dialogs: exec by default; tests put a runner
// of their own in place that answers them.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;

    // The chosen action, or null.
    virtual QAction* execMenu(QMenu& menu, const QPoint& pos) = 0;
    // QDialog::Accepted or QDialog::Rejected.
    virtual int execDialog(QDialog& dialog) = 0;
};

// The runner in place: the default one, or the one set last.
ModalRunner& modalRunner();
// Puts runner in place (null: the default one again); the caller keeps it alive meanwhile.
void setModalRunner(ModalRunner* runner);

// Runs the menu at the cursor and deletes it; the data of the chosen action, or an invalid
// QVariant when nothing was chosen or the menu went meanwhile (the event loop runs while it is
// open, so whatever the caller holds may have changed too).
QVariant runMenu(QMenu* menu);

} // namespace Ple::Eg
