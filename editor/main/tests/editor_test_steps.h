#pragma once

#include "common/shell/testing/main_window_fixture.h"
#include "common/shell/welcome_dialog.h"
#include "main/main_wnd_windows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>

#include <algorithm>

namespace EditorTesting {

// Delivers what is posted, deferred deletions included, a few rounds deep.
inline void processEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The program's main window as the tests make it (ShellTesting::MainWindowFixture): its project
// backend, its dock windows and a version of the program's form.
inline ShellTesting::MainWindowSetup programSetup()
{
    ShellTesting::MainWindowSetup setup;
    setup.makeBackend = [](QSettings& settings) {
        return Ple::makeProjectBackend(Ple::makeExportServerConnection(settings, ""));
    };
    setup.tools = Ple::makeToolWindows();
    setup.version = QStringLiteral("1.4.11-linux");
    return setup;
}

// The text as shown: a mnemonic's mark dropped, "&&" a single '&'.
inline QString shownText(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

// The menu's entry with that text (its mnemonic aside), or null.
inline QAction* actionNamed(const QMenu& menu, const QString& text)
{
    const QList<QAction*> actions = menu.actions();
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&text](QAction* a) { return a->text() == text || shownText(a->text()) == text; });
    return found != actions.end() ? *found : nullptr;
}

// Takes the welcome dialogs that the main window shows on its first pass away unanswered.
inline void closeWelcomeDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Ple::WelcomeDialog*>(w)) {
            d->setAttribute(Qt::WA_DeleteOnClose, false);
            QObject::disconnect(d, &QDialog::finished, nullptr, nullptr);
            d->hide();
            d->deleteLater();
        }
    }
    processEvents();
}

} // namespace EditorTesting
