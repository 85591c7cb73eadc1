/*
 * Sends menus and dialogs through one replaceable runner, held in a plain pointer that is never
 * deleted here; while it is null, a function-local default calls exec.
 */
#include "common/guide/panel/modal_runner.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QMenu>
#include <QPointer>

namespace Ple::Eg {

namespace {

class ExecRunner final : public ModalRunner {
public:
    QAction* execMenu(QMenu& menu, const QPoint& pos) override { return menu.exec(pos); }
    int execDialog(QDialog& dialog) override { return dialog.exec(); }
};

ModalRunner* currentRunner = nullptr;

} // namespace

ModalRunner& modalRunner()
{
    static ExecRunner execRunner;
    return currentRunner ? *currentRunner : execRunner;
}

void setModalRunner(ModalRunner* runner)
{
    currentRunner = runner;
}

QVariant runMenu(QMenu* menu)
{
    QPointer<QMenu> guard(menu);
    QAction* chosen = modalRunner().execMenu(*menu, QCursor::pos());
    // A menu deleted during exec takes the actions it owns with it, so chosen is not read.
    if (!guard) {
        return QVariant();
    }
    QVariant choice = chosen ? chosen->data() : QVariant();
    delete menu;
    return choice;
}

} // namespace Ple::Eg
